/*
 * Keeps the texts as a vector of text and object-pointer pairs, with index-checked access,
 * insertion, deletion, case-ignoring search and CR LF text conversion. Every method that changes a
 * text or the number of texts ends in Changed, which fires OnChange unless an update is open;
 * PutObject changes only a pointer and does not notify. BeginUpdate and EndUpdate nest by count,
 * and the last EndUpdate sends one Changed for the batch.
 */
#include "platform/vcl/StringList.h"

#include "platform/vcl/SysUtils.h"

namespace Classes {

namespace {
void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) throw EListError(Format("List index out of bounds (%d)", index));
}
}  // namespace

AnsiString TStrings::Get(int index) const {
    CheckIndex(index, GetCount());
    return items_[static_cast<size_t>(index)].text;
}

void TStrings::Put(int index, const AnsiString& text) {
    CheckIndex(index, GetCount());
    items_[static_cast<size_t>(index)].text = text;
    Changed();
}

TObject* TStrings::GetObject(int index) const {
    CheckIndex(index, GetCount());
    return items_[static_cast<size_t>(index)].object;
}

void TStrings::PutObject(int index, TObject* object) {
    CheckIndex(index, GetCount());
    items_[static_cast<size_t>(index)].object = object;
}

int TStrings::AddObject(const AnsiString& text, TObject* object) {
    items_.push_back(Item{text, object});
    Changed();
    return GetCount() - 1;
}

void TStrings::Insert(int index, const AnsiString& text) {
    // Count itself is allowed here, so Insert(Count, s) appends, while Delete and the accessors
    // accept only 0 .. Count - 1.
    if (index < 0 || index > GetCount()) throw EListError(Format("List index out of bounds (%d)", index));
    items_.insert(items_.begin() + index, Item{text, nullptr});
    Changed();
}

void TStrings::Delete(int index) {
    CheckIndex(index, GetCount());
    items_.erase(items_.begin() + index);
    Changed();
}

void TStrings::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

int TStrings::IndexOf(const AnsiString& text) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (AnsiCompareText(items_[i].text, text) == 0) return static_cast<int>(i);
    return -1;
}

void TStrings::Assign(const TStrings* source) {
    // A null source empties the list; object pointers are copied as they are, so both lists then
    // point at the same objects.
    if (source == this) return;
    items_ = source != nullptr ? source->items_ : std::vector<Item>();
    Changed();
}

AnsiString TStrings::GetText() const {
    std::string out;
    for (const Item& item : items_) out += item.text.str() + "\r\n";
    return AnsiString(out);
}

void TStrings::SetText(AnsiString text) {
    items_.clear();
    const std::string s = text.str();
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find_first_of("\r\n", at);
        if (end == std::string::npos) end = s.size();
        items_.push_back(Item{AnsiString(s.substr(at, end - at)), nullptr});
        // A CR LF pair is one break, but a lone CR or LF also ends a line: "a\r\n\nb" gives "a",
        // "", "b", and a final break adds no empty last line.
        if (end < s.size() && s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n') ++end;
        at = end + 1;
    }
    Changed();
}

void TStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below zero.
    if (updating_ > 0 && --updating_ == 0) Changed();
}

void TStrings::Changed() {
    if (updating_ == 0 && OnChange) OnChange();
}

}  // namespace Classes
