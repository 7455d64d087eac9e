#pragma once
// What the end-to-end tests see of the update dialog: its controls, its texts,
// and a bound for what takes a moment.

#include <string>
#include <vector>

namespace e2e::dialog {

constexpr int kQuick = 60;  // seconds: generous bounds for things that take a moment
constexpr int kUpdateButton = 1011;
constexpr int kMessage = 1007;
constexpr int kProgress = 1005;
constexpr char kDownloading[] = "업데이트 파일을 다운로드 합니다.";
constexpr char kUnpacking[] = "업데이트 파일의 압축을 해제합니다.";
constexpr char kInstalling[] = "파일을 해당 폴더에 설치합니다.";
constexpr char kFinished[] = "업데이트가 완료되었습니다.";
// The failed end's first line; its reason follows on a line of its own.
constexpr char kNotFinished[] = "업데이트를 마치지 못했습니다.";
constexpr char kClose[] = "닫기";  // the Cancel button's text once the failure shows

inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
inline bool IsNotFinished(const std::string& text) { return FirstLine(text) == kNotFinished; }
// Each text as its first line: the failed end without its reason.
inline std::vector<std::string> FirstLines(std::vector<std::string> texts) {
  for (std::string& text : texts) text = FirstLine(text);
  return texts;
}

}  // namespace e2e::dialog
