#include "update/app/update_mode.h"

#include <cstdio>
#include <vector>

bool IsOutOfDate(const std::string& installed, const std::string& offered) {
  // std::string compares its bytes as unsigned char, as _mbscmp orders them.
  return installed.compare(offered) < 0;
}

UpdateDecision DecideUpdate(const VersionSet& installed, const VersionSet& offered,
                            const std::string& lowestProgram) {
  UpdateDecision decision;
  if (IsOutOfDate(installed.program, offered.program) && IsOutOfDate(installed.program, lowestProgram)) {
    decision.refusal = "installed program " + (installed.program.empty() ? std::string("-") : installed.program) +
                       " is below " + lowestProgram + ", the lowest version this update covers";
    return decision;
  }
  if (IsOutOfDate(installed.program, offered.program)) {
    const char* format = "타르보를 v%s 로 업데이트 합니다.";
    std::vector<char> text(std::char_traits<char>::length(format) + offered.program.size() + 1);
    std::snprintf(text.data(), text.size(), format, offered.program.c_str());
    decision.message = text.data();
    decision.mode = UpdateMode::kProgram;
    return decision;
  }
  if (IsOutOfDate(installed.option, offered.option)) {
    decision.message = "서버 목록 및 불량 파일 목록을 갱신합니다.";
    decision.mode = UpdateMode::kOption;
  }
  if (IsOutOfDate(installed.dataFile, offered.dataFile)) {
    decision.message += "\r\nTarvo.dat 파일을 업데이트 합니다.";
    decision.mode = decision.mode == UpdateMode::kOption ? UpdateMode::kOptionAndDataFile : UpdateMode::kDataFile;
  }
  return decision;
}
