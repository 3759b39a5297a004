/*
 * Dispatches to sub-commands. Commands add themselves to a shared list during static
 * initialisation. main then picks one by its first argument, passes it the remaining arguments and
 * maps the outcome to exit code 0, 1 or 2.
 */
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/ToolCommand.h"

namespace {

// A function-local static is built on first use, so a registration from another file's static
// initialiser never finds it unconstructed.
std::vector<ToolCommand>& Commands() {
  static std::vector<ToolCommand> commands;
  return commands;
}

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: lumenmere-tool <command> [arguments]\n\ncommands:\n");
  // The order across files follows static initialisation, which the language leaves unspecified.
  for (const ToolCommand& command : ToolCommands())
    std::fprintf(out, "  %-10s %s\n", command.Name, command.Summary);
}

}  // namespace

bool RegisterToolCommand(const ToolCommand& command) {
  Commands().push_back(command);
  return true;
}

const std::vector<ToolCommand>& ToolCommands() { return Commands(); }

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "help") == 0 || std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  // Pictures are drawn with the platform's drawing layer; a command that needs windows or
  // sound installs its own.
  InstallToolDrawing();
  for (const ToolCommand& command : ToolCommands()) {
    if (std::strcmp(command.Name, name) == 0) {
      try {
        // An escaping exception becomes one line on standard error and exit code 1.
        return command.Run(std::vector<std::string>(argv + 2, argv + argc));
      } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
      }
    }
  }
  std::fprintf(stderr, "lumenmere-tool: unknown command \"%s\"\n\n", name);
  PrintUsage(stderr);
  return 2;
}
