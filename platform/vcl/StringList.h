// The class library's TStrings and TStringList (unit Classes; included by Classes.h): a list of
// texts, each with an optional object pointer, that a control or the program owns.
//
//   cboDrives->Items->Clear();
//   cboDrives->Items->Add("KORVANE KS2 480GB [C:]");
//   AnsiString first = cboDrives->Items->Strings[0];   // or (*cboDrives->Items)[0]
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/System.h"

namespace Classes {

class TStrings : public TPersistent {
public:
    TStrings() = default;
    ~TStrings() override = default;

    int GetCount() const { return static_cast<int>(items_.size()); }
    VCL_READONLY_PROPERTY(TStrings, int, Count, GetCount);

    // Throws EListError for an index outside 0 .. Count - 1.
    AnsiString Get(int index) const;
    void Put(int index, const AnsiString& text);
    TObject* GetObject(int index) const;
    void PutObject(int index, TObject* object);

    class StringsAccess {
    public:
        explicit StringsAccess(TStrings* owner) : owner_(owner) {}
        class Ref {
        public:
            Ref(TStrings* owner, int index) : owner_(owner), index_(index) {}
            operator AnsiString() const { return owner_->Get(index_); }
            Ref& operator=(const AnsiString& text) {
                owner_->Put(index_, text);
                return *this;
            }
            AnsiString str() const { return owner_->Get(index_); }

        private:
            TStrings* owner_;
            int index_;
        };
        Ref operator[](int index) const { return Ref(owner_, index); }

    private:
        TStrings* owner_;
    };
    StringsAccess Strings{this};
    AnsiString operator[](int index) const { return Get(index); }

    int Add(const AnsiString& text) { return AddObject(text, nullptr); }
    virtual int AddObject(const AnsiString& text, TObject* object);
    virtual void Insert(int index, const AnsiString& text);
    virtual void Delete(int index);
    virtual void Clear();
    // The first index of the text (case ignored, as the class library's list compares), or -1.
    int IndexOf(const AnsiString& text) const;
    void Assign(const TStrings* source);
    // The texts joined by CR LF, each line ended.
    AnsiString GetText() const;
    void SetText(AnsiString text);
    VCL_PROPERTY(TStrings, AnsiString, Text, GetText, SetText);
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    // Runs after every change (not while updating); the control that owns the list listens here.
    std::function<void()> OnChange;

protected:
    void Changed();

private:
    struct Item {
        AnsiString text;
        TObject* object = nullptr;
    };
    std::vector<Item> items_;
    int updating_ = 0;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
};

}  // namespace Classes
