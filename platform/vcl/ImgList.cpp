/*
 * Keeps a list of same-sized bitmaps, each owned by the list and reached by its position. Every
 * add path ends in Add, which builds a clear bitmap of the list's size and copies the source into
 * it, so stored images never differ in size; AddMasked then blanks one colour in that copy.
 * Resizing, deleting or clearing changes the vector, and each change that alters the list runs
 * OnChange through Changed. Draw paints an image as stored or, when disabled, a grey
 * half-transparent copy built on each call.
 */
#include "platform/vcl/ImgList.h"

#include <algorithm>

namespace Imglist {

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}
TImageList::~TImageList() = default;

// A non-positive or unchanged size is ignored; otherwise every stored image is dropped, since each
// was built at the old size.
void TImageList::SetWidth(int w) {
    if (w <= 0 || w == width_) return;
    width_ = w;
    Clear();
}

void TImageList::SetHeight(int h) {
    if (h <= 0 || h == height_) return;
    height_ = h;
    Clear();
}

int TImageList::Add(TBitmap* image, TBitmap*) {
    auto copy = std::make_unique<TBitmap>();
    copy->SetSize(width_, height_);
    // Every pixel starts as 0, fully clear, so a source smaller than the list leaves the rest
    // transparent and a larger one is cut at the list's size.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) copy->SetPixelArgb(x, y, 0);
    if (image != nullptr && !image->Empty()) {
        const uint32_t key = static_cast<uint32_t>(ColorToRGB(image->TransparentColor())) & 0xFFFFFF;
        // Swaps the low and high bytes to match the pixel's byte order, e.g. 0x0000FF becomes
        // 0xFF0000.
        const uint32_t keyArgb = ((key & 0xFF) << 16) | (key & 0xFF00) | (key >> 16);
        for (int y = 0; y < std::min(height_, image->Height()); ++y)
            for (int x = 0; x < std::min(width_, image->Width()); ++x) {
                const uint32_t p = image->PixelArgb(x, y);
                if (image->Transparent && (p & 0xFFFFFF) == keyArgb) continue;
                copy->SetPixelArgb(x, y, p);
            }
    }
    images_.push_back(std::move(copy));
    Changed();
    return GetCount() - 1;
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor) {
    const int index = Add(image, nullptr);
    const uint32_t key = static_cast<uint32_t>(ColorToRGB(maskColor)) & 0xFFFFFF;
    const uint32_t keyArgb = ((key & 0xFF) << 16) | (key & 0xFF00) | (key >> 16);
    // Add has just pushed this image, so back() is the one at index.
    TBitmap& added = *images_.back();
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if ((added.PixelArgb(x, y) & 0xFFFFFF) == keyArgb) added.SetPixelArgb(x, y, 0);
    return index;
}

int TImageList::AddImageFile(const AnsiString& fileName) {
    TPicture picture;
    picture.LoadFromFile(fileName);
    return Add(picture.Bitmap, nullptr);
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= GetCount()) return;
    images_.erase(images_.begin() + index);
    Changed();
}

void TImageList::Clear() {
    if (images_.empty()) return;
    images_.clear();
    Changed();
}

bool TImageList::GetBitmap(int index, TBitmap* image) const {
    const TBitmap* source = Image(index);
    if (source == nullptr || image == nullptr) return false;
    image->Assign(source);
    return true;
}

const TBitmap* TImageList::Image(int index) const {
    return index >= 0 && index < GetCount() ? images_[static_cast<size_t>(index)].get() : nullptr;
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
    const TBitmap* image = Image(index);
    if (canvas == nullptr || image == nullptr) return;
    if (enabled) {
        canvas->Draw(x, y, const_cast<TBitmap*>(image));
        return;
    }
    // Disabled: the picture in grey, half as strong.
    TBitmap grey;
    grey.SetSize(width_, height_);
    for (int yy = 0; yy < height_; ++yy)
        for (int xx = 0; xx < width_; ++xx) {
            const uint32_t p = image->PixelArgb(xx, yy);
            // Weights 3:6:1 over ten; e.g. pure green 255 gives 255*6/10 = 153, and shifting right
            // by 25 then left by 24 halves the alpha, 0xFF to 0x7F.
            const uint32_t l = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            grey.SetPixelArgb(xx, yy, ((p >> 25) << 24) | (l << 16) | (l << 8) | l);
        }
    canvas->Draw(x, y, &grey);
}

void TImageList::Changed() {
    if (OnChange) OnChange(this);
}

}  // namespace Imglist
