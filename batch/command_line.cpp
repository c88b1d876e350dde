/*
 * Turns the program's parameters into what the main window opens at start and how it runs.
 */
#include "command_line.h"

#include <filesystem>
#include <system_error>

#include "paths.h"

namespace trimora {

TCommandLineRun ReadCommandLine(const std::vector<std::string>& parameters) {
    TCommandLineRun run;
    run.Minimise = !parameters.empty();
    for (const std::string& parameter : parameters) {
        if (parameter == "/c" || parameter == "/C") {
            run.BatchMode = true;
            continue;
        }
        // A path whose existence check fails with an error is skipped just like one that does not
        // exist.
        std::error_code ec;
        if (std::filesystem::exists(parameter, ec)) run.Paths.push_back(AbsolutePath(parameter));
    }
    return run;
}

}  // namespace trimora
