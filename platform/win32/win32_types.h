// Basic Win32 types, handle types, records and constants of the Win32 layer. Widths follow
// Windows, not the host: DWORD and LONG are 32 bits, pointers and *_PTR types are 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- calling conventions and keywords (nothing on this platform) ----
#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef APIENTRY
#define APIENTRY
#endif
#ifndef TRUE
// Any nonzero BOOL counts as true, so a test against FALSE is the one that holds for every value.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
// Counts characters including the terminating zero, so such a path holds at most 259 characters.
#define MAX_PATH 260
#endif
#ifndef ANYSIZE_ARRAY
// Length declared for a trailing array in a record whose real size is chosen when it is allocated.
#define ANYSIZE_ARRAY 1
#endif

// ---- scalar types ----
typedef void VOID;
// BOOL is four bytes and BOOLEAN one; a record must use the one Windows uses to keep its layout.
typedef int BOOL;
typedef unsigned char BOOLEAN;
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef char CHAR;
typedef char TCHAR;
typedef char16_t WCHAR;   // 16 bits as on Windows, so that records holding text keep their size
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
// Fixed-width types keep DWORD, ULONG and LONG at 32 bits even where the host's long is 64.
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef int32_t INT;
typedef float FLOAT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef uint64_t DWORDLONG;
// The *_PTR types take the host's pointer width from intptr_t and uintptr_t.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef ptrdiff_t SSIZE_T;
typedef WORD LANGID;
typedef DWORD LCID;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;
// Signed, so failure codes, which have the top bit set, compare below zero.
typedef LONG HRESULT;
// WPARAM, LPARAM and LRESULT are pointer-wide, so a pointer can travel in a message argument.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef UCHAR* PUCHAR;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef USHORT* PUSHORT;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef UINT* PUINT;
typedef ULONG_PTR* PULONG_PTR;
typedef CHAR* PCHAR;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;

// ---- handle types ----
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// HLOCAL and HGLOBAL are plain HANDLE and convert freely to and from it and each other.
typedef HANDLE HLOCAL;
typedef HANDLE HGLOBAL;
// Each use defines its own one-member struct and a pointer to it, so HWND, HKEY and the rest are
// distinct types that need a cast to convert into one another; the member only gives the struct a
// body.
#define WIN32_DECLARE_HANDLE(name) \
    struct name##__ {              \
        int unused;                \
    };                             \
    typedef struct name##__* name
WIN32_DECLARE_HANDLE(HWND);
WIN32_DECLARE_HANDLE(HINSTANCE);
WIN32_DECLARE_HANDLE(HKEY);
WIN32_DECLARE_HANDLE(HMENU);
WIN32_DECLARE_HANDLE(HICON);
WIN32_DECLARE_HANDLE(HDC);
WIN32_DECLARE_HANDLE(HBITMAP);
#undef WIN32_DECLARE_HANDLE
// The same type as HINSTANCE, so either is accepted where the other is expected.
typedef HINSTANCE HMODULE;
typedef HKEY* PHKEY;
// Declared with no parameters; callers cast it to the real signature before calling.
typedef INT_PTR(WINAPI* FARPROC)();

// All bits set, from -1 through LONG_PTR, which is distinct from a null HANDLE.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// ---- records ----
union LARGE_INTEGER {
    // LowPart comes first, so it overlays the low half of QuadPart only on a little-endian host.
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    // The same halves again under the name u, for code that writes li.u.LowPart.
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;
static_assert(sizeof(LARGE_INTEGER) == 8, "LARGE_INTEGER is 8 bytes");

// Unsigned twin of LARGE_INTEGER: HighPart is a DWORD, so the value never reads as negative.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;
static_assert(sizeof(ULARGE_INTEGER) == 8, "ULARGE_INTEGER is 8 bytes");

// Two 32-bit halves rather than one 64-bit field, so the record has 4-byte alignment and its value
// must be joined from the halves, as ValueOf in win32_time.cpp does.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;
static_assert(sizeof(FILETIME) == 8, "FILETIME is 8 bytes");

// Windows field order, with wDayOfWeek between wMonth and wDay; brace initialisation must follow
// that order.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* PSYSTEMTIME;
typedef SYSTEMTIME* LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is 16 bytes");

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            // Offset and OffsetHigh form a 64-bit file position, low half first; Pointer shares
            // their storage.
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

struct SECURITY_ATTRIBUTES {
    // Filled by the caller with sizeof(SECURITY_ATTRIBUTES).
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// A critical section. The layer keeps its lock object behind LockSemaphore and records the
// owner and recursion in the fields of the same names.
struct RTL_CRITICAL_SECTION {
    PVOID DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
};
typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef RTL_CRITICAL_SECTION* PCRITICAL_SECTION;
typedef RTL_CRITICAL_SECTION* LPCRITICAL_SECTION;

// ---- files ----
constexpr DWORD GENERIC_READ = 0x80000000u;
// The four generic rights take the top four bits, clear of the standard and specific rights below.
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
constexpr DWORD DELETE = 0x00010000u;
constexpr DWORD READ_CONTROL = 0x00020000u;
constexpr DWORD SYNCHRONIZE = 0x00100000u;
// Covers bits 16 to 19; SYNCHRONIZE is bit 20 and outside it.
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000u;
constexpr DWORD STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_EXECUTE = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_ALL = 0x001F0000u;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_EA = 0x0008;
constexpr DWORD FILE_WRITE_EA = 0x0010;
constexpr DWORD FILE_EXECUTE = 0x0020;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
// 0x00020000 | 0x1 | 0x80 | 0x8 | 0x00100000 gives 0x00120089.
constexpr DWORD FILE_GENERIC_READ = STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE;
// Works out to 0x00120116; FILE_APPEND_DATA is part of it, so generic write also grants appending.
constexpr DWORD FILE_GENERIC_WRITE =
    STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | FILE_APPEND_DATA | SYNCHRONIZE;
// 0x000F0000 | 0x00100000 | 0x1FF gives 0x001F01FF, all nine specific file rights plus the
// standard ones.
constexpr DWORD FILE_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FF;

// Share flags are bits and combine; 0 shares nothing.
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

// Creation dispositions are numbers from 1 to 5, not bits: exactly one is passed, never an OR of
// several.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes are single bits combined with |; FILE_ATTRIBUTE_NORMAL is meant to stand alone.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
// No combination of the attribute bits above reaches all ones, so this value can mark failure.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Flags use the top bits of the same DWORD as the attributes, clear of them, so both travel in one
// argument.
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

// Where a move counts from: the start, the current position or the end.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
// All ones, as INVALID_FILE_SIZE is; a real low 32 bits can equal this value too, so the last
// error tells failure from a real position.
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Drive kinds are numbers 0 to 6, one per drive, not bits.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// ---- memory ----
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
// Works out to 0x40: fixed memory, zero-filled; GPTR is the same for the global allocator.
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// Heap flags are bits and combine; HEAP_ZERO_MEMORY asks for zero-filled blocks.
constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
// Allocation types are bits; MEM_COMMIT | MEM_RESERVE is 0x3000.
constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// Each of these maps onto one C library call; lengths are in bytes.
inline void ZeroMemory(void* destination, size_t length) { std::memset(destination, 0, length); }
inline void SecureZeroMemory(void* destination, size_t length) { std::memset(destination, 0, length); }
// The fill comes last here, unlike memset, which takes the value before the length; only its low
// byte is written.
inline void FillMemory(void* destination, size_t length, int fill) { std::memset(destination, fill, length); }
// memcpy: source and destination must not overlap; MoveMemory goes through memmove for when they
// may.
inline void CopyMemory(void* destination, const void* source, size_t length) {
    std::memcpy(destination, source, length);
}
inline void MoveMemory(void* destination, const void* source, size_t length) {
    std::memmove(destination, source, length);
}

// ---- message boxes ----
constexpr UINT MB_OK = 0x00000000;
// The button set is the low four bits (MB_TYPEMASK); values 0 to 6 index the button lists of
// DefaultButton in win32_ui.cpp.
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
// Icons use bits 4 to 7; each alias names the same bit pattern as its partner.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
// The default button is bits 8 to 11; (type & MB_DEFMASK) >> 8 gives a 0-based index, so
// MB_DEFBUTTON2 picks the second button.
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x00020000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_RIGHT = 0x00080000;
// Example: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124; the masks give type 4, icon 0x20
// and default index 1, which is IDNO in DefaultButton.
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_MODEMASK = 0x00003000;

// Button answers, numbered from 1; 0 is none of them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// ---- message texts ----
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
// Flags are bits; the low byte under FORMAT_MESSAGE_MAX_WIDTH_MASK holds a line width, not flags.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// ---- languages ----
constexpr WORD LANG_NEUTRAL = 0x00;
// 0x7f, well apart from the language numbers around it.
constexpr WORD LANG_INVARIANT = 0x7f;
constexpr WORD LANG_ARABIC = 0x01;
constexpr WORD LANG_CHINESE = 0x04;
constexpr WORD LANG_CZECH = 0x05;
constexpr WORD LANG_DANISH = 0x06;
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_GREEK = 0x08;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_SPANISH = 0x0a;
constexpr WORD LANG_FINNISH = 0x0b;
constexpr WORD LANG_FRENCH = 0x0c;
constexpr WORD LANG_HEBREW = 0x0d;
constexpr WORD LANG_HUNGARIAN = 0x0e;
constexpr WORD LANG_ITALIAN = 0x10;
constexpr WORD LANG_JAPANESE = 0x11;
constexpr WORD LANG_KOREAN = 0x12;
constexpr WORD LANG_DUTCH = 0x13;
constexpr WORD LANG_NORWEGIAN = 0x14;
constexpr WORD LANG_POLISH = 0x15;
constexpr WORD LANG_PORTUGUESE = 0x16;
constexpr WORD LANG_ROMANIAN = 0x18;
constexpr WORD LANG_RUSSIAN = 0x19;
constexpr WORD LANG_SWEDISH = 0x1d;
constexpr WORD LANG_THAI = 0x1e;
constexpr WORD LANG_TURKISH = 0x1f;
constexpr WORD LANG_INDONESIAN = 0x21;
constexpr WORD LANG_UKRAINIAN = 0x22;
constexpr WORD LANG_VIETNAMESE = 0x2a;
// A sublanguage number means nothing alone: 1 is SUBLANG_ENGLISH_US, SUBLANG_GERMAN or
// SUBLANG_KOREAN depending on the primary language beside it.
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
constexpr WORD SUBLANG_ENGLISH_UK = 0x02;
constexpr WORD SUBLANG_CHINESE_TRADITIONAL = 0x01;
constexpr WORD SUBLANG_CHINESE_SIMPLIFIED = 0x02;
constexpr WORD SUBLANG_CHINESE_HONGKONG = 0x03;
constexpr WORD SUBLANG_CHINESE_SINGAPORE = 0x04;
constexpr WORD SUBLANG_CHINESE_MACAU = 0x05;
constexpr WORD SUBLANG_PORTUGUESE_BRAZILIAN = 0x01;
constexpr WORD SUBLANG_PORTUGUESE = 0x02;
constexpr WORD SUBLANG_SPANISH = 0x01;
constexpr WORD SUBLANG_SPANISH_MODERN = 0x03;
constexpr WORD SUBLANG_GERMAN = 0x01;
constexpr WORD SUBLANG_FRENCH = 0x01;
constexpr WORD SUBLANG_KOREAN = 0x01;
constexpr WORD SUBLANG_JAPANESE_JAPAN = 0x01;

// The primary language takes the low 10 bits and the sublanguage the 6 above:
// MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) is (1 << 10) | 9 = 0x409, which PRIMARYLANGID and
// SUBLANGID split back into 9 and 1.
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }
constexpr WORD PRIMARYLANGID(LANGID lang) { return static_cast<WORD>(lang & 0x3ff); }
constexpr WORD SUBLANGID(LANGID lang) { return static_cast<WORD>(lang >> 10); }

// ---- waits ----
constexpr DWORD INFINITE = 0xFFFFFFFFu;
// Being 0, WAIT_OBJECT_0 + i names the i-th signalled object of a multi-object wait;
// WAIT_ABANDONED_0 + i works the same way.
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
// Shares the value 0xFFFFFFFF with INFINITE; one is a result, the other a timeout argument.
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
// STANDARD_RIGHTS_ALL, 0x001F0000, plus the two event bits 0x3.
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;

// ---- registry ----
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// Each predefined key goes through LONG before ULONG_PTR, so it is sign-extended: with 64-bit
// pointers HKEY_CURRENT_USER becomes 0xFFFFFFFF80000001.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

// Key rights take the low bits; KEY_WOW64_64KEY and KEY_WOW64_32KEY pick a registry view rather
// than grant access.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
// READ_CONTROL | 0x1 | 0x8 | 0x10 gives 0x20019; masking out SYNCHRONIZE changes nothing, since no
// part carries it.
constexpr REGSAM KEY_READ = (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE;
constexpr REGSAM KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE;
constexpr REGSAM KEY_EXECUTE = KEY_READ & ~SYNCHRONIZE;
constexpr REGSAM KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                   KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &
                                  ~SYNCHRONIZE;
// Stops the build if a change to the rights above alters these three values.
static_assert(KEY_READ == 0x20019 && KEY_WRITE == 0x20006 && KEY_ALL_ACCESS == 0xF003F, "registry access masks");

// Value types are numbers, not bits; 8 to 10 are not declared here, so REG_QWORD at 11 follows
// REG_MULTI_SZ.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
// The same number as REG_DWORD; REG_DWORD_BIG_ENDIAN is a distinct type.
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
// Texts back to back, each ending in a zero, with one more zero after the last.
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x00000000;
constexpr DWORD REG_OPTION_VOLATILE = 0x00000001;
// Which of the two happened when a key was created or opened.
constexpr DWORD REG_CREATED_NEW_KEY = 0x00000001;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x00000002;
