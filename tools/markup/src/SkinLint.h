#pragma once
// The skin checker: every markup file of a skin folder parses; every image, embed and dictionary it
// names exists under the skin folder; every "ml_" key has an en-US text; every tag is one the element
// factory makes (or "Window" as a file's root); no attribute is unknown for its element kind; every
// keyed style exists for its tag; dictionary setters set attributes known to a kind they serve. It
// warns of shapes that draw nothing (built with their styles: too small for the 2-pixel border, a
// gradient without two stops, a transparent colour).

#include <string>
#include <vector>

class CPanorelApp;

// One line per problem ("<file>: <problem>"), none for a whole skin; the warnings, when asked for, the
// same way. `hostSkin` is the skin folder on the host; the same folder is the skin folder of `app`
// (the markup tools' stage).
std::vector<std::string> LintSkin(const std::string& hostSkin, const CPanorelApp& app,
                                  std::vector<std::string>* warnings = nullptr);
// The same checks over the profile item files below `hostProfile`, the program folder's "profile"
// folder of `app` (markup made of the skin's styles and images).
std::vector<std::string> LintProfileItems(const std::string& hostProfile, const CPanorelApp& app);
