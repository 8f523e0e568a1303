#include "platform/windows/frontend_com.h"

#include "platform/windows/wide_text.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <climits>

namespace {

// `text` (UTF-8) as a new BSTR; null when it is not valid UTF-8 or there is no memory.
BSTR ToBstr(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    const int bytes = static_cast<int>(text.size());
    if (bytes == 0) return SysAllocStringLen(L"", 0);
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
    if (wide <= 0) return nullptr;
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
    if (!out) return nullptr;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, out, wide) != wide) {
        SysFreeString(out);
        return nullptr;
    }
    return out;
}

}  // namespace

ComFrontEnd::ComFrontEnd(const platform::FrontEndNames& names)
    : window_title_(names.window_title), prog_id_(WideText(names.object_name)), method_(WideText(names.method)) {}

ComFrontEnd::~ComFrontEnd() {
    Drop();
    if (apartment_ == Apartment::kOwn) CoUninitialize();
}

bool ComFrontEnd::EnterCom() noexcept {
    if (apartment_ != Apartment::kNotEntered) return true;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr)) {
        apartment_ = Apartment::kOwn;  // S_FALSE too: every success is balanced
    } else if (hr == RPC_E_CHANGED_MODE) {
        apartment_ = Apartment::kForeign;
    } else {
        return false;  // tried again at the next delivery
    }
    return true;
}

bool ComFrontEnd::Connect(HWND window) noexcept {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(prog_id_.c_str(), &clsid))) return false;
    IDispatch* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IDispatch, reinterpret_cast<void**>(&object))) ||
        !object) {
        return false;
    }
    LPOLESTR names[] = {method_.data()};  // read only, though the signature is not const
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) {
        object->Release();
        return false;
    }
    object_ = object;
    method_id_ = id;
    object_window_ = window;
    return true;
}

bool ComFrontEnd::Call(BSTR text) noexcept {
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = text;  // freed with the argument
    DISPPARAMS params{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO error{};
    UINT argument_error = 0;
    const HRESULT hr = object_->Invoke(method_id_, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD,
                                       &params, &result, &error, &argument_error);
    VariantClear(&result);
    VariantClear(&argument);
    // The texts of a refusal are ours to free, though nothing reads them.
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);
    return SUCCEEDED(hr);
}

void ComFrontEnd::Drop() noexcept {
    if (!object_) return;
    IDispatch* object = object_;
    object_ = nullptr;
    object_window_ = nullptr;
    object->Release();
}

bool ComFrontEnd::Send(const std::vector<std::string>& commands) noexcept {
    try {
        if (!EnterCom()) return false;
        HWND window = FindWindowA(nullptr, window_title_.c_str());
        if (window != object_window_) Drop();  // gone, or a new front-end
        if (!window) return false;
        if (!object_ && !Connect(window)) return false;
        for (const std::string& command : commands) {
            // A text that cannot be converted is ours, not the front-end's: the
            // delivery ends, but the object is kept.
            BSTR text = ToBstr(command);
            if (!text) return false;
            if (!Call(text)) {
                Drop();
                return false;
            }
        }
        return true;
    } catch (...) {
        Drop();
        return false;
    }
}
