// A stand-in for the car PC's front-end on Windows: a COM local server whose
// automation object is "RoadRunner.SDK", with a top-level window titled "RoadRunner".
//
// The object is a plain IDispatch without a type library. GetIDsOfNames knows the one
// name "Execute" (in any case); Invoke of it takes exactly one positional BSTR as a
// method call and answers S_OK. Anything else in an Invoke (another flag, named
// arguments, another count or type) is refused with the matching DISP_E_ error, so a
// caller that calls it wrongly is seen to fail.
//
//   fake_frontend_com [--log FILE] [--refuse-nth N]... [--hang-nth N] [--no-execute]
//   fake_frontend_com --register | --unregister
//
//   --log FILE      append the text of every Execute call that reaches the object to
//                   FILE as UTF-8, one per line, written before the call is answered
//                   (an instance that COM starts by itself gets the arguments that
//                   its registration names)
//   --refuse-nth N  answer the Nth Execute call (counted from 1 over the whole run)
//                   with DISP_E_EXCEPTION; may be repeated
//   --hang-nth N    never return from the Nth Execute call: the window's thread, which
//                   serves the calls, stops for good, as a hung front-end's would
//   --no-execute    GetIDsOfNames knows no name at all
//   --register      write the registry keys (fake_frontend_registration.h) naming this
//                   program as the local server, and exit
//   --unregister    remove them, and exit
//   -Embedding      COM's mark on a server it started itself; taken and ignored
//
// The class object is registered before the window is made, so a caller that sees
// the window finds the object too; it is revoked when the window closes (WM_CLOSE),
// after which the program exits with 0. Exit codes: 2 for a bad command line, 3 when
// the registry, COM or the window refuse.

#include "tests/frontend/fake_frontend_registration.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <new>
#include <set>
#include <string>

namespace {

constexpr DISPID kExecuteId = 1;
constexpr wchar_t kWindowTitle[] = L"RoadRunner";

struct Options {
    std::wstring log;
    std::set<long> refuse;
    long hang = 0;
    bool no_execute = false;
};

Options g_options;
HANDLE g_log = INVALID_HANDLE_VALUE;
long g_calls = 0;  // Execute calls so far; they all come on the window's thread

void Record(BSTR text) {
    if (g_log == INVALID_HANDLE_VALUE) return;
    const int wide = static_cast<int>(SysStringLen(text));
    std::string line;
    if (wide > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
        line.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, wide, line.data(), bytes, nullptr, nullptr);
    }
    line += '\n';
    DWORD written = 0;
    WriteFile(g_log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

class FrontEndObject final : public IDispatch {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (g_options.no_execute || count != 1 || !names[0] || _wcsicmp(names[0], L"Execute") != 0) {
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = kExecuteId;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* error, UINT* arg_error) override {
        if (id != kExecuteId) return DISP_E_MEMBERNOTFOUND;
        if (flags != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
        if (!params || params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        if (params->rgvarg[0].vt != VT_BSTR) {
            if (arg_error) *arg_error = 0;
            return DISP_E_TYPEMISMATCH;
        }
        Record(params->rgvarg[0].bstrVal);
        const long call = ++g_calls;
        if (call == g_options.hang) Sleep(INFINITE);
        if (g_options.refuse.count(call) != 0) {
            if (error) {
                *error = EXCEPINFO{};
                error->bstrSource = SysAllocString(L"RoadRunner.SDK");
                error->bstrDescription = SysAllocString(L"Refused as asked");
                error->scode = E_FAIL;
            }
            return DISP_E_EXCEPTION;
        }
        if (result) VariantInit(result);
        return S_OK;
    }

  private:
    LONG refs_ = 1;
};

class ClassObject final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as the program.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) FrontEndObject;
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool ParseCount(const wchar_t* text, long* out) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || value <= 0) return false;
    *out = value;
    return true;
}

int Fail(int code, const wchar_t* what) {
    std::fwprintf(stderr, L"fake_frontend_com: %ls\n", what);
    return code;
}

std::wstring OwnPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

int Serve() {
    if (!g_options.log.empty()) {
        g_log = CreateFileW(g_options.log.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (g_log == INVALID_HANDLE_VALUE) return Fail(3, L"cannot open the log");
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail(3, L"no COM");

    static ClassObject class_object;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(fake_frontend::kClsid, &class_object, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie))) {
        CoUninitialize();
        return Fail(3, L"cannot register the class object");
    }

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = fake_frontend::kWindowClass;
    HWND window = nullptr;
    if (RegisterClassW(&window_class)) {
        window = CreateWindowExW(0, fake_frontend::kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 200, 100, nullptr, nullptr, window_class.hInstance,
                                 nullptr);
    }
    int code = 0;
    if (window) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } else {
        code = Fail(3, L"cannot make the window (no display?)");
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool do_register = false;
    bool do_unregister = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool has_value = i + 1 < argc;
        long number = 0;
        if (arg == L"--log" && has_value) {
            g_options.log = argv[++i];
        } else if (arg == L"--refuse-nth" && has_value && ParseCount(argv[i + 1], &number)) {
            g_options.refuse.insert(number);
            ++i;
        } else if (arg == L"--hang-nth" && has_value && ParseCount(argv[i + 1], &number)) {
            g_options.hang = number;
            ++i;
        } else if (arg == L"--no-execute") {
            g_options.no_execute = true;
        } else if (arg == L"--register") {
            do_register = true;
        } else if (arg == L"--unregister") {
            do_unregister = true;
        } else if (_wcsicmp(arg.c_str(), L"-Embedding") == 0 || _wcsicmp(arg.c_str(), L"/Embedding") == 0) {
            // Started by COM.
        } else {
            return Fail(2, (L"bad argument: " + arg).c_str());
        }
    }
    if (do_register) return fake_frontend::Register(OwnPath()) ? 0 : Fail(3, L"cannot write the keys");
    if (do_unregister) return fake_frontend::Unregister() ? 0 : Fail(3, L"cannot remove the keys");
    return Serve();
}
