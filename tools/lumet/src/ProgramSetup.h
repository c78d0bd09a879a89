#pragma once
// What the lumet program sets up before its application runs, shared with the tests that run the
// same program in their own process: the program folder of a "C:\" linked to the build's program
// image, the application icon, and the handler libraries registered with the handler factory.

#include <string>

namespace lumet {

// "<c>/Program Files/Varko/Lumet" made under the host folder that stands for "C:\", its skin,
// languages, sounds, profiles and module list linked to the build's program image. False (with the
// reason) when the folder cannot be made.
bool PrepareProgramFolder(const std::string& hostC, std::string* error);
// The application icon: the skin's tray icon when it has one, else a plain square.
void RegisterApplicationIcon(const std::u16string& skinFolder);
// The markup's handler factory and every handler library's classes.
void RegisterHandlerLibraries();

}  // namespace lumet
