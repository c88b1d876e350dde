#pragma once

#include <string>
#include <vector>

namespace trimora {

// What the program's parameters ask for when the main window first shows:
// any parameter minimises the window for the while; "/c" (any case, anywhere)
// runs the compress run on what was opened and then ends the program; every
// parameter naming an existing file or folder is opened, in order, by its
// full path (the window decides, by CheckListFile, whether a file is a list
// to load, a file to add or neither).
struct TCommandLineRun {
    bool Minimise = false;
    bool BatchMode = false;
    std::vector<std::string> Paths;
};

TCommandLineRun ReadCommandLine(const std::vector<std::string>& parameters);

}  // namespace trimora
