/*
 * Entry point that runs the linked GoogleTest tests within one shared JuceEnvironment.
 */
#include "support/HeadlessDisplay.h"
#include "support/JuceEnvironment.h"

int main (int argc, char** argv)
{
    keepHeadlessUnlessADisplayIsNamed();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    // The environment's SetUp runs in here, after the display choice above.
    return RUN_ALL_TESTS();
}
