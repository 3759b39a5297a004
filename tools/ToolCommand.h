#pragma once
#include <string>
#include <vector>

// One sub-command of lumenmere-tool. Each command lives in a file of its own and registers
// itself at start-up, so adding one is adding a file:
//   static const bool Registered = RegisterToolCommand({"name", "what it does", &Run});
struct ToolCommand {
  const char* Name;
  const char* Summary;  // one line for the usage text
  int (*Run)(const std::vector<std::string>& args);  // arguments after the command's name
};

bool RegisterToolCommand(const ToolCommand& command);
const std::vector<ToolCommand>& ToolCommands();

// Installs the platform's drawing layer (Qt on Linux, GDI on Windows): one file per platform.
void InstallToolDrawing();
