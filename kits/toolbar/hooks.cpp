/*
 * Keeps one process-wide list of callback registrations and installs up to three thread hooks
 * (window procedure calls, CBT and message retrieval) only while some registration needs them.
 * Each kind has a use count, so its hook goes once the last registration that added it is undone.
 * The hook procedures turn particular messages into hook codes and pass them to the registered
 * callbacks through Dispatch. The rest is self-contained: a quicksort over a pointer list, and
 * answers to WM_PRINT and WM_PRINTCLIENT that save and restore the DC around each nested paint.
 */
#include "kits/toolbar/hooks.h"

#include "ui/control.h"

#include <algorithm>

namespace bramble {

namespace {

// One entry per distinct routine. count is how many times it was registered, and codes are fixed
// by the first registration. kindsAdded is a stack with one entry per registration, popped in
// reverse order.
struct Registration {
    THookProc proc;
    int count;
    THookCodes codes;
    // The hook kinds each registration added, so that the matching
    // unregistration takes back exactly those.
    std::vector<uint8_t> kindsAdded;
};

// uses counts the registrations whose kinds include this hook; handle stays null while the hook is
// not installed.
struct HookKind {
    int id;
    HOOKPROC proc;
    HHOOK handle = nullptr;
    int uses = 0;
};

// Allocated by the first registration and freed when the list empties, so null means nothing is
// registered; every hook procedure and Dispatch test it first.
std::vector<Registration>* g_list = nullptr;

LRESULT CALLBACK CallWndProcHook(int Code, WPARAM W, LPARAM L);
LRESULT CALLBACK CbtHook(int Code, WPARAM W, LPARAM L);
LRESULT CALLBACK GetMessageHook(int Code, WPARAM W, LPARAM L);

// The order matters: bit k of KindsOf's result selects g_kinds[k], so 1 is the window-procedure
// hook, 2 the CBT hook and 4 the message hook.
HookKind g_kinds[3] = {{WH_CALLWNDPROC, CallWndProcHook}, {WH_CBT, CbtHook}, {WH_GETMESSAGE, GetMessageHook}};

// Example: hookActivateApp plus hookMouseMove gives 1 | 4 = 5, which needs the window-procedure
// and message hooks but not the CBT one.
uint8_t KindsOf(THookCodes codes) {
    uint8_t k = 0;
    if (codes & (HookBit(hookActivateApp) | HookBit(hookWindowPosChanged) | HookBit(hookWindowActivating))) k |= 1;
    if (codes & HookBit(hookWindowDestroying)) k |= 2;
    if (codes & HookBit(hookMouseMove)) k |= 4;
    return k;
}

// Calls every callback that wants Code, over a copy of the list: a callback
// may register or unregister others (or itself) while this runs.
void Dispatch(THookCode code, HWND wnd, WPARAM w, LPARAM l) {
    if (!g_list) return;
    std::vector<THookProc> snapshot;
    for (const Registration& r : *g_list)
        if (r.codes & HookBit(code)) snapshot.push_back(r.proc);
    for (THookProc p : snapshot) {
        // A callback may have unregistered the last routine and freed the list.
        if (!g_list) return;
        // A routine removed by an earlier callback in this pass is skipped rather than called.
        bool still = std::any_of(g_list->begin(), g_list->end(), [&](const Registration& r) { return r.proc == p; });
        if (still) p(code, wnd, w, l);
    }
}

LRESULT CALLBACK CallWndProcHook(int Code, WPARAM W, LPARAM L) {
    HHOOK self = g_kinds[0].handle;
    if (g_list && Code == HC_ACTION) {
        auto* c = reinterpret_cast<CWPSTRUCT*>(L);
        if (c->message == WM_ACTIVATEAPP)
            Dispatch(hookActivateApp, c->hwnd, c->wParam, c->lParam);
        else if (c->message == WM_WINDOWPOSCHANGED)
            Dispatch(hookWindowPosChanged, c->hwnd, c->wParam, c->lParam);
        else if (c->message == WM_ACTIVATE && LOWORD(c->wParam) != WA_INACTIVE)
            Dispatch(hookWindowActivating, c->hwnd, c->wParam, c->lParam);
        else if (c->message == WM_MOUSEACTIVATE && c->wParam)
            Dispatch(hookWindowActivating, reinterpret_cast<HWND>(c->wParam), c->wParam, c->lParam);
    }
    // The chain is always continued, whether or not anything was dispatched.
    return CallNextHookEx(self, Code, W, L);
}

LRESULT CALLBACK CbtHook(int Code, WPARAM W, LPARAM L) {
    HHOOK self = g_kinds[1].handle;
    // For HCBT_DESTROYWND, W carries the handle of the window about to be destroyed.
    if (g_list && Code == HCBT_DESTROYWND) Dispatch(hookWindowDestroying, reinterpret_cast<HWND>(W), 0, 0);
    return CallNextHookEx(self, Code, W, L);
}

LRESULT CALLBACK GetMessageHook(int Code, WPARAM W, LPARAM L) {
    HHOOK self = g_kinds[2].handle;
    if (g_list && Code == HC_ACTION) {
        auto* m = reinterpret_cast<MSG*>(L);
        if (m->message == WM_MOUSEMOVE) Dispatch(hookMouseMove, m->hwnd, m->wParam, m->lParam);
    }
    return CallNextHookEx(self, Code, W, L);
}

// Removes the hooks whatever their counts when the program ends.
struct HookCleanup {
    // Runs at static destruction. It releases any hooks still installed, even if registrations
    // were never undone.
    ~HookCleanup() {
        for (HookKind& k : g_kinds) {
            if (k.handle) UnhookWindowsHookEx(k.handle);
            k.handle = nullptr;
            k.uses = 0;
        }
        delete g_list;
        g_list = nullptr;
    }
} g_cleanup;

}  // namespace

// A routine that is already listed keeps its first Codes, but the kinds of the new Codes are still
// counted and remembered. Example: registering the same routine twice for hookActivateApp brings
// uses of kind 0 to 2, so a single unregistration leaves that hook in place.
void RegisterHookCallback(THookProc Proc, THookCodes Codes, bool Designing) {
    if (!g_list) g_list = new std::vector<Registration>;
    auto it = std::find_if(g_list->begin(), g_list->end(), [&](const Registration& r) { return r.proc == Proc; });
    if (it == g_list->end()) {
        g_list->push_back({Proc, 0, Codes, {}});
        it = g_list->end() - 1;
    }
    ++it->count;
    // While designing, an empty set of kinds is pushed, so the matching unregistration takes
    // nothing off.
    uint8_t kinds = Designing ? 0 : KindsOf(Codes);
    it->kindsAdded.push_back(kinds);
    for (int k = 0; k < 3; ++k) {
        if (!(kinds & (1 << k))) continue;
        ++g_kinds[k].uses;
        if (!g_kinds[k].handle)
            g_kinds[k].handle = SetWindowsHookExA(g_kinds[k].id, g_kinds[k].proc, nullptr, GetCurrentThreadId());
    }
}

void UnregisterHookCallback(THookProc Proc) {
    if (!g_list) return;
    auto it = std::find_if(g_list->begin(), g_list->end(), [&](const Registration& r) { return r.proc == Proc; });
    if (it != g_list->end()) {
        // Only the kinds this registration added come back off: a kind
        // another registration still needs keeps its hook.
        uint8_t kinds = it->kindsAdded.back();
        it->kindsAdded.pop_back();
        if (--it->count <= 0) g_list->erase(it);
        for (int k = 0; k < 3; ++k) {
            if (!(kinds & (1 << k))) continue;
            // The check keeps the count from going below zero.
            if (g_kinds[k].uses > 0) --g_kinds[k].uses;
            if (g_kinds[k].uses == 0 && g_kinds[k].handle) {
                UnhookWindowsHookEx(g_kinds[k].handle);
                g_kinds[k].handle = nullptr;
            }
        }
    }
    // An unknown routine changes nothing, but an empty list is still freed here.
    if (g_list->empty()) {
        delete g_list;
        g_list = nullptr;
    }
}

int HookRegistrations(THookProc Proc) {
    if (!g_list) return 0;
    for (const Registration& r : *g_list)
        if (r.proc == Proc) return r.count;
    return 0;
}

bool HookInstalled(int Kind) { return Kind >= 0 && Kind < 3 && g_kinds[Kind].handle != nullptr; }

bool HasActiveWindow() { return GetActiveWindow() != nullptr; }

namespace {
// Hoare partition around the middle element. The left part is sorted by recursion and the right
// part by the loop, by moving lo up to i.
void QuickSortRange(std::vector<void*>& l, int lo, int hi, const std::function<int(void*, void*)>& cmp) {
    while (lo < hi) {
        int i = lo, j = hi;
        void* pivot = l[static_cast<size_t>((lo + hi) / 2)];
        while (i <= j) {
            while (cmp(l[static_cast<size_t>(i)], pivot) < 0) ++i;
            while (cmp(l[static_cast<size_t>(j)], pivot) > 0) --j;
            if (i <= j) {
                std::swap(l[static_cast<size_t>(i)], l[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (j > lo) QuickSortRange(l, lo, j, cmp);
        lo = i;
    }
}
}  // namespace

void QuickSortList(std::vector<void*>& List, const std::function<int(void*, void*)>& Compare) {
    if (List.size() < 2) return;
    QuickSortRange(List, 0, static_cast<int>(List.size()) - 1, Compare);
}

namespace {
// Hidden children are skipped. The child's screen rectangle is mapped into the parent's client
// coordinates, and the DC origin is shifted so the child paints from its own (0,0). Example: a
// child at (10,20) in the parent moves the origin by -10,-20 and is clipped to its own size.
void PrintChild(HWND parent, HWND child, HDC dc, LPARAM flags) {
    if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) return;
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    const int saved = SaveDC(dc);
    POINT org{};
    GetWindowOrgEx(dc, &org);
    SetWindowOrgEx(dc, org.x - r.left, org.y - r.top, nullptr);
    IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    SendMessageA(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), flags);
    RestoreDC(dc, saved);
}

// Collects each window of the thread; returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND h, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
    return TRUE;
}
}  // namespace

// Always answers 1. When PRF_CHECKVISIBLE is set and the window is hidden, nothing is painted.
LRESULT AnswerPrintMessage(HWND Wnd, WPARAM WParam, LPARAM Flags, const TNCPaintProc& NCPaint) {
    HDC dc = reinterpret_cast<HDC>(WParam);
    if ((Flags & PRF_CHECKVISIBLE) && !IsWindowVisible(Wnd)) return 1;
    const int outer = SaveDC(dc);
    if ((Flags & PRF_NONCLIENT) && NCPaint) {
        const int s = SaveDC(dc);
        NCPaint(Wnd, dc);
        RestoreDC(dc, s);
    }
    RECT wr{};
    GetWindowRect(Wnd, &wr);
    POINT co{0, 0};
    ClientToScreen(Wnd, &co);
    // dx and dy are the offset of the client area inside the window rectangle. With a non-client
    // part printed the DC is window-relative, so client painting is moved by that offset (for
    // example, by the width of the left border).
    const int dx = co.x - wr.left, dy = co.y - wr.top;
    if (Flags & PRF_CLIENT) {
        auto send = [&](UINT msg) {
            const int s = SaveDC(dc);
            if (Flags & PRF_NONCLIENT) {
                POINT o{};
                GetWindowOrgEx(dc, &o);
                SetWindowOrgEx(dc, o.x - dx, o.y - dy, nullptr);
            }
            // WM_PRINTCLIENT receives the caller's flags, while WM_ERASEBKGND receives none.
            SendMessageA(Wnd, msg, WParam, msg == WM_PRINTCLIENT ? Flags : 0);
            RestoreDC(dc, s);
        };
        if (Flags & PRF_ERASEBKGND) send(WM_ERASEBKGND);
        send(WM_PRINTCLIENT);
        // The same shift is applied again outside the lambda, so children placed by client
        // coordinates land inside the frame. The outer restore undoes it.
        if (Flags & PRF_NONCLIENT) {
            POINT o{};
            GetWindowOrgEx(dc, &o);
            SetWindowOrgEx(dc, o.x - dx, o.y - dy, nullptr);
        }
        if (Flags & PRF_CHILDREN) {
            std::vector<HWND> kids;
            // Siblings come from the top of the Z order downwards; only windows whose parent is
            // Wnd get printed.
            for (HWND c = GetWindow(Wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
            // Bottom of the Z order first, so that upper windows paint over.
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if (GetParent(*it) == Wnd) PrintChild(Wnd, *it, dc, PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT | PRF_CHILDREN);
        }
        if (Flags & PRF_OWNED) {
            // The thread's top-level windows owned by this one (floating
            // bars of a form, say), with the caller's flags.
            std::vector<HWND> owned;
            EnumThreadWindows(GetWindowThreadProcessId(Wnd, nullptr), CollectWindow, reinterpret_cast<LPARAM>(&owned));
            // Bottom of the Z order first, as with the children.
            for (auto it = owned.rbegin(); it != owned.rend(); ++it)
                if (*it != Wnd && GetWindow(*it, GW_OWNER) == Wnd) PrintChild(Wnd, *it, dc, Flags);
        }
    }
    // Undoes the origin shift and everything else done since the first save.
    RestoreDC(dc, outer);
    return 1;
}

// The control's paint handler draws into the DC passed in WParam. On an exception the DC is
// restored before the exception goes on to the caller.
void AnswerPrintClientMessage(TWinControl* Control, TMessage& Message) {
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    const int saved = SaveDC(dc);
    try {
        Control->Perform(WM_PAINT, Message.WParam, 0);
    } catch (...) {
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
    Message.Result = 0;
}

std::string SkiffbarVersion() { return "Skiffbar version 1.75"; }

}  // namespace bramble
