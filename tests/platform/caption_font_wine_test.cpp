// The test desktop draws caption buttons with Wine's own Marlett (Debian's
// fonts-wine): without it the font falls back to a text font, and the
// buttons show as the letters "0 1 r".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace {

// The face a request for the name gets, and the glyph of one character drawn
// in it, as the rows of a monochrome bitmap.
struct Drawn {
  std::string face;
  std::vector<unsigned char> pixels;
};

Drawn Draw(const char* name, BYTE charset, char character) {
  Drawn drawn;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(32, 32, 1, 1, nullptr);
  HFONT font = CreateFontA(-24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, name);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  char face[LF_FACESIZE] = {};
  GetTextFaceA(dc, sizeof face, face);
  drawn.face = face;
  RECT all = {0, 0, 32, 32};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  TextOutA(dc, 2, 2, &character, 1);
  drawn.pixels.resize(32 * 4);
  GetBitmapBits(bitmap, static_cast<LONG>(drawn.pixels.size()), drawn.pixels.data());
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return drawn;
}

TEST(CaptionFont, CaptionGlyphsComeFromMarlett) {
  const Drawn marlett = Draw("Marlett", SYMBOL_CHARSET, 'r');  // 'r': the close box
  EXPECT_EQ(marlett.face, "Marlett") << "no Marlett on this desktop (Debian's fonts-wine)";
  // A face of that name alone could be a stand-in: its close glyph is no letter.
  const Drawn letter = Draw("Tahoma", ANSI_CHARSET, 'r');
  EXPECT_NE(marlett.pixels, letter.pixels) << "Marlett's close glyph is drawn as the letter r";
  EXPECT_NE(marlett.pixels, std::vector<unsigned char>(marlett.pixels.size(), 0xFF)) << "nothing was drawn";
}

}  // namespace
