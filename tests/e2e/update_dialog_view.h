#pragma once
// What the end-to-end tests see of the update dialog: its controls, its texts,
// and a bound for what takes a moment.

namespace e2e::dialog {

constexpr int kQuick = 60;  // seconds: generous bounds for things that take a moment
constexpr int kUpdateButton = 1011;
constexpr int kMessage = 1007;
constexpr int kProgress = 1005;
constexpr char kDownloading[] = "업데이트 파일을 다운로드 합니다.";
constexpr char kUnpacking[] = "업데이트 파일의 압축을 해제합니다.";
constexpr char kInstalling[] = "파일을 해당 폴더에 설치합니다.";
constexpr char kFinished[] = "업데이트가 완료되었습니다.";
constexpr char kNotFinished[] = "업데이트를 마치지 못했습니다. 다음에 다시 시도합니다.";

}  // namespace e2e::dialog
