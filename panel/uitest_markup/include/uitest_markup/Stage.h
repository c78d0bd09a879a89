#pragma once
// The program's folders over a skin root, for the markup tools: "C:\" becomes a fresh scratch folder
// whose "Skin", "lang" and (when the root has one) "profile" are links to those of the root (a program
// folder's image, such as <build>/lumet), and the application object runs there with the en-US texts,
// so markup finds its skin folder, images and language texts as the panel does.

#include <memory>
#include <string>

#include "app/PanorelApp.h"
#include "win32/file.h"

class Stage {
 public:
  explicit Stage(const std::string& root);
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // False (with the reason) when the root has no skin folder or no languages.
  bool Ready(std::string* error) const;
  CPanorelApp& App() { return *app_; }
  // The skin folder on the host, "<root>/Skin/Panorel".
  const std::string& HostSkinFolder() const { return hostSkin_; }

 private:
  std::unique_ptr<wfile::ScratchRoot> scratch_;  // "C:\" while the stage lives; outlives app_
  std::string hostSkin_;
  std::string error_;
  std::unique_ptr<CPanorelApp> app_;
};
