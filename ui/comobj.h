// OLE and COM for the window layer's users: the run's apartment and
// counted interface references.
#pragma once

#include <windows.h>
#include <ole2.h>

namespace bramble {

// OLE for the whole run of the program, on its window thread. A unit that
// needs it asks at start-up; the first ask starts it, later ones find it
// up. The program ends it once, at the end of its run, while everything
// that still holds an interface can let go of it: a release from a static
// destructor would come after the libraries it calls into may be gone.
bool OleForTheRun();
void EndOleForTheRun();

// IUnknown for an object of one interface I (whose IID is Iid), counted:
// it answers IUnknown and I, and its last Release deletes it. A class
// derives as `class X final : public TComObject<X, I, IID_I>`, writes only
// I's own methods, and is handed out after a first AddRef.
template <typename Derived, typename I, REFIID Iid>
class TComObject : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == Iid) {
            *ppv = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG r = --refs_;
        if (r == 0) delete static_cast<Derived*>(this);
        return r;
    }

private:
    ULONG refs_ = 0;
};

// A counted interface reference that releases what it holds.
template <typename T>
class TComPtr {
public:
    TComPtr() = default;
    explicit TComPtr(T* p) : p_(p) {}
    TComPtr(const TComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    TComPtr& operator=(const TComPtr& o) {
        if (o.p_) o.p_->AddRef();
        Reset();
        p_ = o.p_;
        return *this;
    }
    ~TComPtr() { Reset(); }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what it held first.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

private:
    T* p_ = nullptr;
};

}  // namespace bramble
