// The class library's TImageList (unit ImgList): pictures of one size, by index, for menus and
// the tray.
//
//   ImageList2->AddImageFile("tray-16.png");   // index 0
//   ImageList2->Add(bitmap, nullptr);          // a copy of the bitmap
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

namespace Imglist {

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;

    // The size of every image; changing it empties the list.
    int GetWidth() const { return width_; }
    void SetWidth(int w);
    int GetHeight() const { return height_; }
    void SetHeight(int h);
    int GetCount() const { return static_cast<int>(images_.size()); }
    VCL_PROPERTY(TImageList, int, Width, GetWidth, SetWidth);
    VCL_PROPERTY(TImageList, int, Height, GetHeight, SetHeight);
    VCL_READONLY_PROPERTY(TImageList, int, Count, GetCount);

    // Adds a copy of the image (cut or padded to the list's size; the mask is not used: the
    // picture's alpha, or its transparent colour when Transparent, says what is left out).
    // Returns its index.
    int Add(TBitmap* image, TBitmap* mask);
    // Adds the image with `maskColor` left out.
    int AddMasked(TBitmap* image, TColor maskColor);
    // Adds a picture by name (as TPicture::LoadFromFile finds it); throws EInvalidGraphic.
    int AddImageFile(const AnsiString& fileName);
    void Delete(int index);
    void Clear();
    // Copies image `index` into the bitmap (sized to the list's size); false for a bad index.
    bool GetBitmap(int index, TBitmap* image) const;
    // The image itself (null for a bad index).
    const TBitmap* Image(int index) const;
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true) const;

    TNotifyEvent OnChange;

private:
    void Changed();
    int width_ = 16, height_ = 16;
    std::vector<std::unique_ptr<TBitmap>> images_;
};

}  // namespace Imglist

using namespace Imglist;
