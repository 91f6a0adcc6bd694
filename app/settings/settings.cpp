#include "app/settings/settings.h"

#include <charconv>
#include <climits>

#include "ui/registry.h"

namespace bramble {

namespace {

char date_separator = '/';

// One value of a key: its name, the field it fills (one of the three
// pointers is set), and for a number the range a read value must fall in.
struct TValue {
    const char* Name;
    int TSettings::*Int = nullptr;
    bool TSettings::*Bool = nullptr;
    std::string TSettings::*Str = nullptr;
    int Min = INT_MIN;
    int Max = INT_MAX;
    // Written only while the field is in the range (the Messages window's
    // dock: docked left or right keeps what was stored before).
    bool WriteInRangeOnly = false;
};

constexpr TValue Int(const char* Name, int TSettings::*Field, int Min = INT_MIN, int Max = INT_MAX) {
    return {Name, Field, nullptr, nullptr, Min, Max};
}
constexpr TValue Bool(const char* Name, bool TSettings::*Field) { return {Name, nullptr, Field}; }
constexpr TValue Str(const char* Name, std::string TSettings::*Field) { return {Name, nullptr, nullptr, Field}; }
constexpr TValue WrittenInRangeOnly(TValue V) {
    V.WriteInRangeOnly = true;
    return V;
}

// "Pos": the main window's bounds, written only while it is not maximized.
constexpr TValue kBounds[] = {
    Int("FLeft", &TSettings::FLeft),
    Int("FTop", &TSettings::FTop),
    Int("FWidth", &TSettings::FWidth, 1),
    Int("FHeight", &TSettings::FHeight, 1),
};

// "Pos": the bars, in the order written.
constexpr TValue kBars[] = {
    Int("mnuDock", &TSettings::mnuDock, 0, 4),
    Int("mnuDockRow", &TSettings::mnuDockRow),
    Int("mnuLeft", &TSettings::mnuLeft),
    Int("mnuTop", &TSettings::mnuTop),
    Int("tbDock", &TSettings::tbDock, 0, 4),
    Int("tbDockRow", &TSettings::tbDockRow),
    Int("tbLeft", &TSettings::tbLeft),
    Int("tbTop", &TSettings::tbTop),
    Bool("tbVisible", &TSettings::tbVisible),
    WrittenInRangeOnly(Int("MsgDock", &TSettings::MsgDock, 0, 2)),
    Int("MsgDockRow", &TSettings::MsgDockRow),
    Int("MsgLeft", &TSettings::MsgLeft),
    Int("MsgTop", &TSettings::MsgTop),
    Bool("MsgVisible", &TSettings::MsgVisible),
    Int("MsgWidth", &TSettings::MsgWidth, 1),
    Int("MsgHeight", &TSettings::MsgHeight, 1),
    Bool("tbFlat", &TSettings::tbFlat),
    Bool("tbTips", &TSettings::tbTips),
    Bool("tbText", &TSettings::tbText),
};

// "Options": the values WriteSettings writes, in its order ("Columns"
// follows them).
constexpr TValue kOptionsWritten[] = {
    Str("LastOpenFolder", &TSettings::LastOpenFolder),
    Int("ViewStyle", &TSettings::ViewStyle, 0, 3),
    Bool("RowSelect", &TSettings::RowSelect),
    Bool("ShowGrid", &TSettings::ShowGrid),
    Bool("BlankDirs", &TSettings::BlankDirs),
};

// "Options": the values other code writes and ReadSettings only reads.
constexpr TValue kOptionsReadOnly[] = {
    Bool("OnTop", &TSettings::OnTop),
    Str("tmpDir", &TSettings::tmpDir),
    Str("Viewer", &TSettings::Viewer),
    Bool("StartDefault", &TSettings::StartDefault),
    Bool("StartLast", &TSettings::StartLast),
    Bool("StartOther", &TSettings::StartOther),
    Str("StartupFolder", &TSettings::StartupFolder),
    Str("DefaultCheck", &TSettings::DefaultCheck),
    Bool("RestoreFolders", &TSettings::RestoreFolders),
};

// A read leaves the field alone unless the value is there, of the right
// type and acceptable; a half-written or hand-edited key must not cost the
// user the rest of the settings.
template <size_t N>
void Read(TRegistry& R, TSettings& S, const TValue (&Values)[N]) {
    for (const TValue& v : Values) {
        if (v.Str) {
            S.*v.Str = R.ReadStringDef(v.Name, S.*v.Str);
        } else if (R.GetDataType(v.Name) != rdInteger) {
            continue;
        } else if (v.Bool) {
            S.*v.Bool = R.ReadBoolDef(v.Name, S.*v.Bool);
        } else {
            const int i = R.ReadIntegerDef(v.Name, S.*v.Int);
            if (i >= v.Min && i <= v.Max) S.*v.Int = i;
        }
    }
}

template <size_t N>
void Write(TRegistry& R, const TSettings& S, const TValue (&Values)[N]) {
    for (const TValue& v : Values) {
        if (v.Str)
            R.WriteString(v.Name, S.*v.Str);
        else if (v.Bool)
            R.WriteBool(v.Name, S.*v.Bool);
        else if (!v.WriteInRangeOnly || (S.*v.Int >= v.Min && S.*v.Int <= v.Max))
            R.WriteInteger(v.Name, S.*v.Int);
    }
}

void ReadPos(TRegistry& R, TSettings& S) {
    Read(R, S, kBounds);
    // Maximized or not: any other number is a normal window.
    int state = S.FState;
    if (R.GetDataType("FState") == rdInteger) state = R.ReadIntegerDef("FState", state);
    S.FState = state == 1 ? 1 : 0;
    Read(R, S, kBars);
}

void ReadOptions(TRegistry& R, TSettings& S) {
    Read(R, S, kOptionsWritten);
    if (R.GetDataType("Columns") == rdString) ParseColumns(R.ReadStringDef("Columns", ""), S.Columns);
    Read(R, S, kOptionsReadOnly);
}

void WritePos(TRegistry& R, const TSettings& S) {
    if (S.FState == 1) {
        R.WriteInteger("FState", 1);
    } else {
        Write(R, S, kBounds);
        R.WriteInteger("FState", 0);
    }
    Write(R, S, kBars);
}

void WriteOptions(TRegistry& R, const TSettings& S) {
    Write(R, S, kOptionsWritten);
    R.WriteString("Columns", FormatColumns(S.Columns));
}

}  // namespace

void ReadSettings(TSettings& S) {
    TRegistry reg;
    S.PosFound = reg.OpenKeyReadOnly(SettingsPosKey);
    if (S.PosFound) ReadPos(reg, S);
    reg.CloseKey();
    S.OptionsFound = reg.OpenKeyReadOnly(SettingsOptionsKey);
    if (S.OptionsFound) ReadOptions(reg, S);
}

void WriteSettings(const TSettings& S) {
    TRegistry reg;
    // A failed write leaves the rest of its key unwritten but still tries
    // the other key.
    try {
        if (reg.OpenKey(SettingsPosKey, true)) WritePos(reg, S);
    } catch (const ERegistryException&) {
    }
    reg.CloseKey();
    try {
        if (reg.OpenKey(SettingsOptionsKey, true)) WriteOptions(reg, S);
    } catch (const ERegistryException&) {
    }
}

void WriteDefaultCheck(const std::string& Value) {
    TRegistry reg;
    try {
        if (reg.OpenKey(SettingsOptionsKey, true)) reg.WriteString("DefaultCheck", Value);
    } catch (const ERegistryException&) {
    }
}

std::vector<std::string> ReadMRUExtract() {
    std::vector<std::string> folders;
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SettingsMRUExtractKey)) return folders;
    for (int i = 0; i < 10; ++i) {
        std::string v = reg.ReadStringDef("H" + std::to_string(i), "");
        if (v.empty()) break;
        folders.push_back(std::move(v));
    }
    return folders;
}

void ParseColumns(const std::string& Text, std::array<int, SettingsColumnCount>& Widths) {
    size_t pos = 0;
    for (int i = 0; i < SettingsColumnCount && pos < Text.size(); ++i) {
        size_t comma = Text.find(',', pos);
        size_t end = comma == std::string::npos ? Text.size() : comma;
        size_t b = pos, e = end;
        while (b < e && Text[b] == ' ') ++b;
        while (e > b && Text[e - 1] == ' ') --e;
        int v = 0;
        auto [ptr, ec] = std::from_chars(Text.data() + b, Text.data() + e, v);
        if (b < e && ec == std::errc() && ptr == Text.data() + e && v >= 0 && v <= 32767) Widths[i] = v;
        pos = comma == std::string::npos ? Text.size() : comma + 1;
    }
}

std::string FormatColumns(const std::array<int, SettingsColumnCount>& Widths) {
    std::string s;
    for (int w : Widths) s += std::to_string(w) + ",";
    return s;
}

char DateSeparator() { return date_separator; }

void SetDateSeparator(char C) { date_separator = C; }

}  // namespace bramble
