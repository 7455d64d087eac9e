#pragma once
// The process entry of a windowed program is the platform's (WinMain, in the
// target platform_program_entry, which only the programs link). It calls
// ProgramMain, which the program defines, with the text after the program's
// name on its command line and the show command it was started with (an SW_*
// value); the process ends with what ProgramMain returns.
int ProgramMain(const char* arguments, int showCommand);

namespace platform {

// COM on the calling thread for as long as the object lives (CoInitialize,
// and CoUninitialize when that succeeded).
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool started_ = false;
};

// Registers the common controls' bar classes (the progress bar) for the process.
void InitBarControls();

// Korean (LCID 0x0412) as the calling thread's locale.
void UseKoreanThreadLocale();

}  // namespace platform
