// Corrects the LV2 description that JUCE 7.0.5 generates for the plug-in, in place:
//   PelinquartLv2Metadata <bundle folder>
// - JUCE writes the scale points of discrete parameters in normalised units (0, 0.25, 0.5 ...)
//   while their ranges, and the values the plug-in reads, are plain (0 ... 4): a host that
//   builds its menus from the points would set the wrong choice. Each point gets the plain
//   value of its step; the discrete parameters have linear ranges.
// - JUCE writes the maintainer's address bare, which RDF reads as a path relative to the
//   file; it becomes a mailto: IRI.
// - JUCE lists ui:noUserResize among the UI's extension data, although the window resizes;
//   ui.ttl loses it, so that no host takes the window for one of a fixed size.
// The rewritten file starts with a comment line, so that running the step again changes nothing.

#include <cmath>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
const std::string marker = "# Scale points in plain values.\n";

std::string plain (double value)
{
    if (std::abs (value - std::round (value)) < 1.0e-6)
        return std::to_string ((long long) std::llround (value));
    std::ostringstream out;
    out.precision (6);
    out << value;
    return out.str();
}

// One statement of the file: points normalised over [minimum, maximum] become plain.
std::string plainScalePoints (const std::string& statement)
{
    static const std::regex minimum (R"(lv2:minimum\s+([-+0-9.eE]+))"), maximum (R"(lv2:maximum\s+([-+0-9.eE]+))");
    static const std::regex point (R"(rdf:value\s+([-+0-9.eE]+))");
    std::smatch low, high;
    if (statement.find ("lv2:scalePoint") == std::string::npos || ! std::regex_search (statement, low, minimum)
        || ! std::regex_search (statement, high, maximum))
        return statement;

    const double start = std::stod (low[1]), end = std::stod (high[1]);
    std::string result;
    auto from = statement.cbegin();
    for (std::sregex_iterator it (statement.cbegin(), statement.cend(), point), last; it != last; ++it)
    {
        result.append (from, (*it)[1].first);
        result += plain (start + std::stod ((*it)[1]) * (end - start));
        from = (*it)[1].second;
    }
    result.append (from, statement.cend());
    return result;
}

std::string corrected (const std::string& text)
{
    std::string result = marker;
    for (size_t begin = 0; begin < text.size();)
    {
        auto end = text.find ("\n\n", begin);
        end = end == std::string::npos ? text.size() : end + 2;
        result += plainScalePoints (text.substr (begin, end - begin));
        begin = end;
    }
    static const std::regex mailbox (R"(foaf:mbox <([^:>]+@[^>]+)>)");
    return std::regex_replace (result, mailbox, "foaf:mbox <mailto:$1>");
}
} // namespace

// ui.ttl without the stray ui:noUserResize; false only when the file cannot be rewritten.
bool resizableUi (const std::string& folder)
{
    const std::string path = folder + "/ui.ttl", stray = "\t\tui:noUserResize ,\n";
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return true; // a build without an editor
    std::stringstream text;
    text << in.rdbuf();
    auto content = text.str();
    const auto at = content.find (stray);
    if (at == std::string::npos)
        return true;
    content.erase (at, stray.size());
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << content;
    return (bool) out;
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: PelinquartLv2Metadata <bundle folder>\n";
        return 2;
    }

    if (! resizableUi (argv[1]))
    {
        std::cerr << "PelinquartLv2Metadata: cannot write " << argv[1] << "/ui.ttl\n";
        return 1;
    }
    const std::string path = std::string (argv[1]) + "/dsp.ttl";
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (! in)
    {
        std::cerr << "PelinquartLv2Metadata: cannot read " << path << "\n";
        return 1;
    }
    if (text.str().rfind (marker, 0) == 0)
        return 0;

    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << corrected (text.str());
    if (! out)
    {
        std::cerr << "PelinquartLv2Metadata: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
