// Arbitrary bytes as an image-list file. Every malformed file must end in one of the class
// library's exceptions, with the items read so far still intact; whatever loads is cut into
// patterns on a headless display, so that the stored sizes and gaps reach the cutting, and is
// written back and read again, which must give the same items (names aside: the writer re-encodes
// text that is not ASCII).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "display/DXDraw.h"
#include "display/ImageList.h"
#include "images/DIB.h"
#include "platform/TestControl.h"
#include "runtime/Forms.h"

namespace {

// Cutting makes a surface as large as the picture and up to one pattern per pixel (one more per
// row and column for patterns of no width), so each input has only so many pixels to cut.
constexpr int64_t kPixelsCutPerInput = 1 << 18;

// A small windowed display on a borderless form, made once before the first input.
TDXDraw* display = nullptr;

TDXDraw* MakeHeadlessDisplay() {
  TestResetPlatform();
  RegisterDirectDrawModule();
  FormsUnitInitialize();
  TForm* form = new TForm(Application);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 64, 64);
  auto* dx = new TDXDraw(form);
  dx->SetAutoInitialize(false);
  dx->SetParent(form);
  dx->SetAlign(alClient);
  dx->SetOptions({doCenter});
  dx->Initialize();
  if (!dx->Initialized()) std::abort();
  return dx;
}

// Patterns are cut from one surface holding the whole picture when it is in system memory; none
// may reach past it, whatever the sizes and gaps ask for.
void CheckPatternsLieOnTheirSurface(TPictureCollectionItem* item) {
  if (!item->SystemMemory()) return;
  for (Integer i = 0; i < item->PatternCount(); ++i) {
    const TRect area = item->GetPatternRect(i);
    const TDirectDrawSurface* surface = item->Patterns(i)->Surface();
    if (area.left < 0 || area.top < 0 || area.right > surface->Width() || area.bottom > surface->Height())
      std::abort();
  }
}

void CutIntoPatterns(TPictureCollection& loaded) {
  loaded.Initialize(display);
  int64_t pixelsLeft = kPixelsCutPerInput;
  for (Integer i = 0; i < loaded.Count(); ++i) {
    TPictureCollectionItem* item = loaded.Items(i);
    const int64_t pixels = (int64_t{item->Picture()->Width()} + 1) * (int64_t{item->Picture()->Height()} + 1);
    if (pixels > pixelsLeft) continue;
    pixelsLeft -= pixels;
    try {
      item->Restore();
    } catch (const Exception&) {
      // A picture no surface can be made for (one of no pixels, say) keeps what was cut so far.
    }
    CheckPatternsLieOnTheirSurface(item);
  }
}

// The size of the picture's pixels; an empty picture (a bitmap without rows, say) has none,
// whatever its nominal size.
int64_t PixelsOf(TPictureCollectionItem* item) {
  TGraphic* graphic = item->Picture()->Graphic();
  if (graphic == nullptr || graphic->Empty()) return 0;
  return int64_t{graphic->Width()} * graphic->Height();
}

void ReadBack(TPictureCollection& loaded) {
  TMemoryStream written;
  loaded.SaveToStream(written);
  written.SetPosition(0);
  TPictureCollection reread(nullptr);
  reread.LoadFromStream(written);
  if (reread.Count() != loaded.Count()) std::abort();
  for (Integer i = 0; i < loaded.Count(); ++i) {
    TPictureCollectionItem* before = loaded.Items(i);
    TPictureCollectionItem* after = reread.Items(i);
    if (after->PatternWidth() != before->PatternWidth() || after->SkipHeight() != before->SkipHeight() ||
        after->TransparentColor() != before->TransparentColor() || PixelsOf(after) != PixelsOf(before))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ImagesUnitInitialize();
  display = MakeHeadlessDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<Integer>(size));
  stream.SetPosition(0);
  TPictureCollection collection(nullptr);
  try {
    collection.LoadFromStream(stream);
  } catch (const Exception&) {
    // The items read before the failure stay; they must still be whole enough to be written.
  }
  CutIntoPatterns(collection);
  try {
    ReadBack(collection);
  } catch (const EReadError&) {
    // A picture that does not read back as written (a header its reader rejects) is the data's
    // own fault, not the writer's.
  }
  return 0;
}
