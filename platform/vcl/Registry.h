// The class library's TRegistry (unit Registry): keys and values of the registry through the
// Win32 registry functions (the simulated machine's registry).
//
//   TRegistry* reg = new TRegistry;
//   reg->RootKey = HKEY_CURRENT_USER;
//   if (reg->OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", false)) {
//       reg->WriteString("Quillbox", Application->ExeName);
//       reg->CloseKey();
//   }
//   delete reg;
//
// A key name starting with '\' is taken from the root; any other from the open key (or the
// root when none is open). Reading a value of another type, or writing one that cannot be
// written, throws ERegistryException; ReadString of a missing value gives "".
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"

namespace Registry {

VCL_DECLARE_EXCEPTION(ERegistryException, Exception);

class TRegistry : public TObject {
public:
    TRegistry();
    explicit TRegistry(REGSAM access);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY GetRootKey() const { return root_; }
    void SetRootKey(HKEY root);
    VCL_PROPERTY(TRegistry, HKEY, RootKey, GetRootKey, SetRootKey);
    REGSAM Access = KEY_ALL_ACCESS;
    // The open key (null when none) and its path from the root, without a leading '\'.
    HKEY CurrentKey() const { return current_; }
    AnsiString CurrentPath() const { return path_; }

    bool OpenKey(const AnsiString& key, bool canCreate);
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    bool KeyExists(const AnsiString& key);
    bool ValueExists(const AnsiString& name);

    AnsiString ReadString(const AnsiString& name);
    void WriteString(const AnsiString& name, const AnsiString& value);
    int ReadInteger(const AnsiString& name);
    void WriteInteger(const AnsiString& name, int value);
    bool ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }
    void WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    bool DeleteValue(const AnsiString& name);

private:
    std::string FullPath(const AnsiString& key) const;
    HKEY ValueKey() const { return current_ != nullptr ? current_ : root_; }

    HKEY root_ = HKEY_CURRENT_USER;
    HKEY current_ = nullptr;
    AnsiString path_;
};

}  // namespace Registry

using namespace Registry;
