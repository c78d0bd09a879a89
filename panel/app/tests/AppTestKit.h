#pragma once
// What the application's tests share: language files and skin files of the default program folder,
// and an application whose shell part (device access and main dialog) a test fills.

#include <functional>
#include <string>

#include "app/PanorelApp.h"
#include "host_files.h"

namespace apptest {

inline std::string Entry(const std::string& key, const std::string& text) {
  return "  <sys:String x:Key=\"" + key + "\">" + text + "</sys:String>\n";
}

inline std::string Dictionary(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ResourceDictionary>\n" + entries + "</ResourceDictionary>\n";
}

inline void WriteLang(const std::string& code, const std::string& file, const std::string& bytes) {
  wtesting::HostWrite("Program Files/Varko/Lumet/lang/" + code + "/" + file, bytes);
}

// "en-US" with the application's title.
inline void WriteEnglish(const std::string& title = "Lumet Test") {
  WriteLang("en-US", "common.xaml",
            Dictionary(Entry("LanguageName", "en-US") + Entry("ml_Main_Title", title) + Entry("ml_Main_Info", "Info")));
}

inline void WriteSkin(const std::string& name, const std::string& bytes) {
  wtesting::HostWrite("Program Files/Varko/Lumet/Skin/Panorel/" + name, bytes);
}

// A skin whose dictionaries are empty: markup files load with their own attributes only.
inline void WriteEmptySkin() { WriteSkin("DesignDictResource.zml", "<ResourceDictionary.MergedDictionaries />"); }

class TestApp : public CPanorelApp {
 public:
  std::function<void()> shell;
  std::function<void()> release;
  void RunShell() override {
    if (shell) shell();
  }
  void ReleaseDeviceAccess() override {
    if (release) release();
  }
};

}  // namespace apptest
