// Dialog 129 as the program carries it: the frame, the font, and every
// control's id, kind, text, place, size, order and first visibility, read from
// the compiled template. (A live progress bar under Wine drops WS_BORDER from
// its style, so the template is where the resource can be seen as written.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filecourier/transfer_dialog.h"
#include "win32/windows_support.h"
#include <commctrl.h>

namespace {

// One control as the template stores it, before any window exists. Place and size are in dialog
// units, not pixels. A control without an id of its own is stored with 0xFFFFFFFF, which arrives
// here as -1.
struct Item {
  DWORD style = 0;
  short x = 0, y = 0, width = 0, height = 0;
  int id = 0;
  std::string kind;  // class name, or "#<atom>"
  std::string text;  // in the ANSI code page
};

// Default values stand for "nothing read": points and face keep them when the template names no
// font, and LoadTransferTemplate gives back a whole default Template when the resource is absent
// or malformed. The tests then fail on style 0 and on an empty item list.
struct Template {
  DWORD style = 0;
  short width = 0, height = 0;
  std::string caption;
  int points = 0;
  std::string face;
  std::vector<Item> items;
};

// Reads DLGTEMPLATEEX; false when the bytes are not one.
class TemplateReader {
 public:
  // The bytes are borrowed, and end_ is one past the last of them.
  TemplateReader(const unsigned char* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}

  // One forward pass in stored order, so even values nobody needs must be read to move the cursor.
  // No field is checked on its own: a read past the end yields 0 and clears ok_, which the last
  // line reports. On false, t may be partly filled.
  bool Read(Template& t) {
    if (Word() != 1 || Word() != 0xFFFF) return false;
    Dword();  // help id
    Dword();  // extended style
    t.style = Dword();
    const WORD count = Word();
    Short();
    Short();
    t.width = Short();
    t.height = Short();
    // Menu and class vary in length (empty, a number or a text), so they have to be parsed to find
    // where the caption begins.
    NameOrAtom();  // menu
    NameOrAtom();  // class
    t.caption = Text();
    // The font block exists only with this style bit. Reading it regardless would eat the start of
    // the first control.
    if (t.style & DS_SETFONT) {
      t.points = Word();
      Word();  // weight
      Word();  // italic, charset
      t.face = Text();
    }
    for (WORD i = 0; i < count && ok_; ++i) {
      // Each control starts on a four-byte boundary, while the texts before it may end two bytes
      // short of one. Without this step the padding would be read as the help id and every later
      // field would shift.
      Align();
      Item item;
      Dword();  // help id
      Dword();  // extended style
      item.style = Dword();
      item.x = Short();
      item.y = Short();
      item.width = Short();
      item.height = Short();
      item.id = static_cast<int>(Dword());
      item.kind = NameOrAtom();
      item.text = NameOrAtom();
      // Length in bytes of the control's creation data, which is skipped unread.
      const WORD extra = Word();
      at_ += extra;
      t.items.push_back(item);
    }
    // The skip over creation data moves the cursor unchecked. After the last control no further
    // read would notice an overrun, hence the second condition.
    return ok_ && at_ <= end_;
  }

 private:
  // Every read goes through here, so this is the one bounds check. The copy also spares any need
  // for alignment.
  WORD Word() {
    if (at_ + 2 > end_) {
      ok_ = false;
      return 0;
    }
    WORD w;
    std::memcpy(&w, at_, 2);
    at_ += 2;
    return w;
  }
  short Short() { return static_cast<short>(Word()); }
  DWORD Dword() {
    // The low word is read in a statement of its own because the operands of | have no fixed order
    // of evaluation. Words 0x0001 and 0x5000 give 0x50000001.
    const DWORD low = Word();
    return low | (static_cast<DWORD>(Word()) << 16);
  }
  // Aligns the address itself, not the offset, which is right as long as the template starts on a
  // four-byte boundary.
  void Align() {
    while (reinterpret_cast<std::uintptr_t>(at_) % 4 != 0) ++at_;
  }
  // A NUL-terminated UTF-16 text, given back in the ANSI code page.
  std::string Text() {
    std::wstring wide;
    // The terminator is consumed too. Testing ok_ ends the loop when the bytes run out.
    for (WORD c = Word(); ok_ && c != 0; c = Word()) wide.push_back(static_cast<wchar_t>(c));
    // WideCharToMultiByte treats a length of 0 as an error, so an empty text returns early.
    if (wide.empty()) return std::string();
    char text[512] = {};
    // With an explicit length no terminator is written; the byte held back from the zeroed buffer
    // supplies it.
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), text, sizeof text - 1, nullptr,
                        nullptr);
    return text;
  }
  // A leading 0xFFFF means a number follows in place of a text: 0xFFFF, 0x0080 becomes "#128". The
  // marker is only peeked at, so an ordinary text is still whole for Text().
  std::string NameOrAtom() {
    if (at_ + 2 <= end_ && at_[0] == 0xFF && at_[1] == 0xFF) {
      Word();
      return "#" + std::to_string(Word());
    }
    return Text();
  }

  const unsigned char* at_;
  const unsigned char* end_;
  bool ok_ = true;
};

// Looks in the running test program itself, so the dialog resource has to be linked into it.
Template LoadTransferTemplate() {
  Template t;
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kIdDialog), MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (!found) return t;
  const void* bytes = LockResource(LoadResource(module, found));
  TemplateReader reader(static_cast<const unsigned char*>(bytes), SizeofResource(module, found));
  if (!reader.Read(t)) t = Template();
  return t;
}

TEST(DialogTemplate, FrameCaptionFontAndSize) {
  const Template t = LoadTransferTemplate();
  EXPECT_TRUE(t.style & WS_CAPTION);
  EXPECT_TRUE(t.style & WS_SYSMENU);
  EXPECT_TRUE(t.style & WS_MINIMIZEBOX);
  EXPECT_FALSE(t.style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(t.style & WS_THICKFRAME);  // fixed size
  EXPECT_FALSE(t.style & WS_VISIBLE);     // shown only after set-up
  EXPECT_FALSE(t.style & WS_CHILD);
  EXPECT_EQ(t.width, 218);
  EXPECT_EQ(t.height, 150);
  EXPECT_EQ(t.caption, "Kelvora FS v1.0");
  EXPECT_EQ(t.points, 9);
  EXPECT_EQ(t.face, "굴림");
}

// RightLabel and Field are both static controls and differ only in alignment, right against left.
enum Kind { Button, DefaultButton, RightLabel, Field, SmoothProgress };

struct ControlCase {
  int id;
  Kind kind;
  const char* text;
  short x, y, width, height;
  bool visible;
};

TEST(DialogTemplate, ControlsInTheirOrder) {
  const int none = -1;
  const ControlCase cases[] = {
      {1, DefaultButton, "받기", 111, 131, 50, 14, true},
      {2, Button, "취소", 163, 131, 50, 14, true},
      {1000, RightLabel, "보낸 사람 : ", 0, 8, 49, 8, true},
      {none, RightLabel, "파일 이름 : ", 0, 21, 49, 8, true},
      {none, RightLabel, "파일 크기 : ", 0, 33, 49, 8, true},
      {1002, RightLabel, "저장 폴더 : ", 0, 46, 49, 8, true},
      {1043, SmoothProgress, "", 10, 60, 199, 10, true},
      {1001, RightLabel, "받은 양 : ", 0, 75, 49, 8, true},
      {none, RightLabel, "남은 시간 : ", 0, 87, 49, 8, true},
      {none, RightLabel, "전송 속도 : ", 0, 98, 49, 8, true},
      {none, RightLabel, "전송 상태 : ", 0, 109, 49, 8, true},
      {1314, Field, "Static", 52, 9, 160, 8, true},
      {1315, Field, "Static", 52, 22, 160, 8, true},
      {1316, Field, "Static", 52, 34, 160, 8, true},
      {1317, Field, "Static", 52, 46, 160, 8, true},
      {1318, Field, "Static", 52, 76, 160, 8, true},
      {1319, Field, "Static", 52, 87, 160, 8, true},
      {1320, Field, "Static", 52, 98, 160, 8, true},
      {1321, Field, "Static", 52, 109, 160, 18, true},  // the status: two lines
      {1003, Button, "폴더 열기", 7, 131, 60, 14, false},
  };
  const Template t = LoadTransferTemplate();
  // Must stop the test on a mismatch: the loop indexes cases by the template's own count.
  ASSERT_EQ(t.items.size(), sizeof cases / sizeof cases[0]);

  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const ControlCase& c = cases[i];
    const Item& item = t.items[i];
    // Several labels share id -1, so a failure is named by position and text.
    SCOPED_TRACE(std::to_string(i) + ": " + c.text);
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.text, c.text);
    EXPECT_EQ(item.x, c.x);
    EXPECT_EQ(item.y, c.y);
    EXPECT_EQ(item.width, c.width);
    EXPECT_EQ(item.height, c.height);
    EXPECT_TRUE(item.style & WS_CHILD);
    EXPECT_EQ((item.style & WS_VISIBLE) != 0, c.visible);
    switch (c.kind) {
      case Button:
      case DefaultButton:
        EXPECT_EQ(item.kind, "#128");  // the button class
        // The low four bits hold the button's type; the other style bits are left out of the
        // comparison.
        EXPECT_EQ(item.style & 0x0F, static_cast<DWORD>(c.kind == DefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
        break;
      case RightLabel:
      case Field:
        EXPECT_EQ(item.kind, "#130");  // the static class
        EXPECT_EQ(item.style & SS_TYPEMASK, static_cast<DWORD>(c.kind == RightLabel ? SS_RIGHT : SS_LEFT));
        break;
      case SmoothProgress:
        // Window class names ignore case, so the comparison does too.
        EXPECT_STRCASEEQ(item.kind.c_str(), PROGRESS_CLASSA);
        EXPECT_TRUE(item.style & PBS_SMOOTH);
        EXPECT_TRUE(item.style & WS_BORDER);
        break;
    }
  }
}

}  // namespace
