#include "editor/ReferenceEditor.h"

// What the controls do, attached once in the constructor.

void ReferenceEditor::attachActions()
{
    cog.onClick = [this] { openSettings (0); };
    fitButton.onClick = [this] { fitWindow(); };
}
