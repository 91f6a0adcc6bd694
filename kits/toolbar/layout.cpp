/*
 * Plain geometry for the toolbar kit, with no state kept between calls. It lays out bars in a
 * dock's rows, places items along a toolbar (docked in one line, or floating with wrapping), lists
 * the sizes a floating bar can take, and picks a size while the user resizes. It also hit-tests
 * floating frames, tests whether a dragged bar is near a dock, places drag outlines, and positions
 * a button's glyph and caption. LayoutDock is the one function that writes back into its input: it
 * stores the normalised rows and positions in the bars it is given.
 */
#include "kits/toolbar/layout.h"

#include <algorithm>
#include <numeric>

namespace bramble::tblayout {

// The test is strict and needs both boxes non-empty: boxes that only share an edge, or that have
// zero width or height, never intersect.
bool Intersects(const Box& a, const Box& b) {
    return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b && a.l < a.r && a.t < a.b && b.l < b.r && b.t < b.b;
}

int ClampRow(int Row) { return std::clamp(Row, 0, kMaxDockRow); }
int ClampPos(int Pos) { return std::clamp(Pos, -kMaxDockPos, kMaxDockPos); }

// ---- dock rows ------------------------------------------------------------

namespace {

// Returns -1 when there are no bars, so callers loop over no rows.
int HighestRow(const std::vector<DockBar>& bars) {
    int h = -1;
    for (const DockBar& b : bars) h = std::max(h, b.row);
    return h;
}

// Hidden bars still count as using a row. Example: rows {0,2,2} leave row 1 empty, so the bars
// above it drop to give {0,1,1}. row is not advanced after a shift, so the same index is checked
// again.
void RemoveBlankRows(std::vector<DockBar>& bars) {
    int highest = HighestRow(bars);
    for (int row = 0; row <= highest;) {
        bool used = std::any_of(bars.begin(), bars.end(), [&](const DockBar& b) { return b.row == row; });
        if (used) {
            ++row;
            continue;
        }
        for (DockBar& b : bars)
            if (b.row > row) --b.row;
        --highest;
    }
}

}  // namespace

// With no visible bar, the bars are only clamped: their rows and positions are otherwise
// untouched, every place is left default, and the dock takes emptyThickness.
DockLayout LayoutDock(std::vector<DockBar>& bars, int clientLength, bool limitToOneRow, bool clipPoses,
                      int emptyThickness) {
    DockLayout out;
    const size_t n = bars.size();
    out.places.resize(n);
    for (DockBar& b : bars) {
        b.row = ClampRow(b.row);
        b.pos = ClampPos(b.pos);
        b.length = std::clamp(b.length, 0, kMaxDockPos);
        b.cross = std::clamp(b.cross, 0, kMaxDockPos);
    }
    out.order.resize(n);
    std::iota(out.order.begin(), out.order.end(), 0);
    if (std::none_of(bars.begin(), bars.end(), [](const DockBar& b) { return b.visible; })) {
        out.thickness = emptyThickness;
        return out;
    }
    if (limitToOneRow)
        for (DockBar& b : bars) b.row = 0;
    RemoveBlankRows(bars);
    // Compared, never subtracted: positions may be far apart. Stable, so
    // bars at one place keep their order and a layout never swaps them.
    std::stable_sort(out.order.begin(), out.order.end(), [&](int a, int b) {
        const DockBar &x = bars[static_cast<size_t>(a)], &y = bars[static_cast<size_t>(b)];
        return x.row != y.row ? x.row < y.row : x.pos < y.pos;
    });
    // A full-size bar gets a row of its own; the bars after it move down.
    for (int row = 0; row <= HighestRow(bars); ++row) {
        for (int i : out.order) {
            DockBar& fb = bars[static_cast<size_t>(i)];
            if (fb.row != row || !fb.fullSize) continue;
            bool shared = false;
            for (int j : out.order)
                if (j != i && bars[static_cast<size_t>(j)].row == row) shared = true;
            if (!shared) continue;
            for (int j : out.order)
                if (j != i && bars[static_cast<size_t>(j)].row >= row) ++bars[static_cast<size_t>(j)].row;
            break;
        }
    }
    // A second stable sort by row alone keeps the earlier position order inside each row.
    std::stable_sort(out.order.begin(), out.order.end(), [&](int a, int b) {
        return bars[static_cast<size_t>(a)].row < bars[static_cast<size_t>(b)].row;
    });
    const int highest = HighestRow(bars);
    out.rowSizes.assign(static_cast<size_t>(highest + 1), 0);
    for (const DockBar& b : bars)
        if (b.visible) {
            int& s = out.rowSizes[static_cast<size_t>(b.row)];
            // Each row with a visible bar is at least 8 thick. A row holding only hidden bars
            // stays 0 and adds no thickness further down.
            s = std::max({s, b.cross, 8});
        }
    // Positions: no overlap along each row (stored in the bars).
    for (int row = 0; row <= highest; ++row) {
        int end = 0;
        for (int i : out.order) {
            DockBar& b = bars[static_cast<size_t>(i)];
            if (b.row != row || !b.visible) continue;
            if (b.fullSize) {
                b.pos = 0;
                continue;
            }
            // Example: A at 0 with length 50 and B wanting 30 with length 40 leaves B at 50.
            if (b.pos <= end) b.pos = end;
            end = b.pos + b.length;
        }
    }
    // Working positions squeezed to the client length from the far end.
    std::vector<int> work(n);
    for (size_t i = 0; i < n; ++i) work[i] = bars[i].pos;
    for (int row = 0; row <= highest; ++row) {
        std::vector<int> inRow;
        for (int i : out.order)
            if (bars[static_cast<size_t>(i)].row == row && bars[static_cast<size_t>(i)].visible &&
                !bars[static_cast<size_t>(i)].fullSize)
                inRow.push_back(i);
        int limit = clientLength;
        for (auto it = inRow.rbegin(); it != inRow.rend(); ++it) {
            int& p = work[static_cast<size_t>(*it)];
            const int len = bars[static_cast<size_t>(*it)].length;
            if (p + len > limit) p = limit - len;
            limit = p;
        }
        int end = 0;
        for (int i : inRow) {
            int& p = work[static_cast<size_t>(i)];
            if (p < end) p = end;
            end = p + bars[static_cast<size_t>(i)].length;
        }
    }
    // Without clipPoses the bars keep the positions they asked for, and only the returned places
    // use the squeezed ones.
    if (clipPoses)
        for (size_t i = 0; i < n; ++i) bars[i].pos = work[i];
    int offset = 0;
    for (int row = 0; row <= highest; ++row) {
        const int size = out.rowSizes[static_cast<size_t>(row)];
        // Each used row spans its size plus 4. Example: row sizes {22,0,30} give 26, 0 and 34, so
        // the dock is 60 thick.
        const int t = size ? size + 4 : 0;
        for (int i : out.order) {
            const DockBar& b = bars[static_cast<size_t>(i)];
            if (b.row != row || !b.visible) continue;
            DockPlace& p = out.places[static_cast<size_t>(i)];
            p.along = b.fullSize ? 0 : work[static_cast<size_t>(i)];
            p.length = b.fullSize ? clientLength : b.length;
            p.across = offset;
            p.thickness = t;
        }
        offset += t;
    }
    out.thickness = offset;
    return out;
}

// Used rows each span size+4; empty rows are skipped. The first 5 pixels of a span report the gap
// before that row; past the last row the index equals the row count. Example: sizes {22}: xy 3
// gives {0,true}, xy 10 gives {0,false}, and xy 22 gives {1,true}.
RowHit GetRowOf(const std::vector<int>& rowSizes, int xy) {
    int start = 0;
    const int rows = static_cast<int>(rowSizes.size());
    for (int r = 0; r <= rows; ++r) {
        const int size = r < rows ? rowSizes[static_cast<size_t>(r)] : 0;
        if (r < rows && size == 0) continue;
        const bool last = r == rows;
        const int end = start + size + 4;
        if (xy < start + 5) return {r, true};
        if (last || xy < end - 5) return {r, false};
        start = end;
    }
    return {0, false};
}

// Example: sizes {22,30}: position 25 gives row 0 (its end is 26), 40 gives row 1 (end 60), and 70
// gives 2, meaning a new row.
int GetDesiredRow(const std::vector<int>& rowSizes, int pos) {
    int end = 0;
    for (size_t r = 0; r < rowSizes.size(); ++r) {
        if (rowSizes[r] == 0) continue;
        end += rowSizes[r] + 4;
        if (end > pos) return static_cast<int>(r);
    }
    return static_cast<int>(rowSizes.size());
}

// ---- toolbar content -------------------------------------------------------

int CrossSize(const std::vector<TbItem>& items, Orient o) {
    // Separators are left out. Vertical bars measure widths, the others heights, and the result is
    // never below 8.
    int s = 0;
    for (const TbItem& it : items)
        if (!it.separator) s = std::max(s, o == Orient::Vertical ? it.width : it.height);
    return std::max(s, 8);
}

// Items are taken in groups, each ending at a separator that belongs to the group but adds nothing
// to its length. Only floating bars wrap, and only when floatRightX is non-zero. The limit is at
// least the widest item plus 8, so any single item fits on its own line.
TbLayout LayoutToolbar(const std::vector<TbItem>& items, Orient o, int floatRightX, int itemSize) {
    TbLayout out;
    out.places.resize(items.size());
    const bool floating = o == Orient::None;
    const bool vertical = o == Orient::Vertical;
    const int firstRow = floating ? 2 : 0, startAlong = floating ? 4 : 0, endMargin = floating ? 4 : 0,
              lastRowMargin = floating ? 1 : 0;
    const int r = CrossSize(items, o);
    // A 64-bit limit keeps p + groupLen from overflowing in the comparison.
    long long limit = -1;  // unlimited
    if (floating && floatRightX != 0) {
        int widest = 0;
        for (const TbItem& it : items)
            if (!it.separator) widest = std::max(widest, it.width);
        limit = std::max(floatRightX, widest + 8);
    }
    int p = startAlong, y = firstRow, e = startAlong;
    bool forced = false, firstGroup = true;
    int lastSep = -1;         // index of the last control placed, when a separator
    int extentBeforeSep = e;
    size_t i = 0;
    while (i < items.size()) {
        size_t groupEnd = i;
        int groupLen = 0;
        while (groupEnd < items.size()) {
            const TbItem& it = items[groupEnd++];
            if (it.separator) break;
            groupLen += it.width;
        }
        if (floating && (forced || (limit >= 0 && static_cast<long long>(p) + groupLen + endMargin > limit))) {
            // The first group never wraps. When a line ends in a separator, that separator is
            // hidden (width 0), recorded as a line separator at the new y, and the extent drops
            // back to what it was before it.
            if (!firstGroup) {
                y += r + 6;
                if (lastSep >= 0) {
                    e = extentBeforeSep;
                    out.places[static_cast<size_t>(lastSep)].w = 0;
                    out.lineSeps.push_back({y, items[static_cast<size_t>(lastSep)].blank});
                }
            }
            p = startAlong;
            forced = false;
        }
        firstGroup = false;
        for (; i < groupEnd; ++i) {
            const TbItem& it = items[i];
            int len = it.separator ? (vertical ? it.sizeVert : it.sizeHorz) : (vertical ? it.height : it.width);
            // A single item that overruns starts a line only r further down, and forced makes the
            // next group start a fresh line with the full gap.
            if (floating && !it.separator && limit >= 0 && p > startAlong &&
                static_cast<long long>(p) + len + endMargin > limit) {
                p = startAlong;
                y += r;
                forced = true;
            }
            TbPlaced& pl = out.places[i];
            // Items are centred across itemSize; for vertical bars the two axes are swapped.
            if (!vertical) {
                if (it.separator)
                    pl = {p, y, it.sizeHorz, itemSize};
                else
                    pl = {p, y + (itemSize - it.height) / 2, it.width, it.height};
            } else {
                if (it.separator)
                    pl = {y, p, itemSize, it.sizeVert};
                else
                    pl = {y + (itemSize - it.width) / 2, p, it.width, it.height};
            }
            if (it.separator) {
                extentBeforeSep = e;
                lastSep = static_cast<int>(i);
            } else {
                lastSep = -1;
            }
            p += len;
            e = std::max(e, p);
        }
    }
    // An empty bar is still 8 long.
    if (items.empty()) e += 8;
    out.clientW = e + endMargin;
    out.clientH = y + r + lastRowMargin;
    if (vertical) std::swap(out.clientW, out.clientH);
    return out;
}

// The first entry is the unwrapped single-line size. Narrower limits are then tried down to the
// cross size plus 8. A layout wider than the limit ends the search, and a narrower one jumps
// straight to its own width. Because widths only fall, a later size with the same height replaces
// the earlier one, leaving one entry per line count.
std::vector<Size2> PotentialSizes(const std::vector<TbItem>& items) {
    std::vector<Size2> sizes;
    TbLayout one = LayoutToolbar(items, Orient::None, 0, CrossSize(items, Orient::None));
    sizes.push_back({one.clientW, one.clientH});
    const int stop = CrossSize(items, Orient::None) + 8;
    for (int w = one.clientW - 1; w >= stop;) {
        TbLayout l = LayoutToolbar(items, Orient::None, w, CrossSize(items, Orient::None));
        if (l.clientW > w) break;
        if (l.clientW < w) {
            w = l.clientW;
            continue;
        }
        Size2 s{l.clientW, l.clientH};
        bool replaced = false;
        for (size_t k = 1; k < sizes.size(); ++k)
            if (sizes[k].h == s.h) {
                sizes[k] = s;
                replaced = true;
            }
        if (!replaced && std::find(sizes.begin(), sizes.end(), s) == sizes.end() && s.h != sizes[0].h)
            sizes.push_back(s);
        --w;
    }
    return sizes;
}

// Within snap of current on the first move or after turning, the size stays put. Otherwise, when
// shrinking, it takes the largest size not above distance, else the smallest. Example: sizes
// {40,80,120} with current 80: distance 90 gives 120, 60 gives 40 and 30 gives 40.
int ChooseSize(const std::vector<int>& sizes, int current, int distance, int snap, bool firstOrTurned) {
    if (sizes.empty()) return current;
    if (firstOrTurned && distance >= current - snap && distance <= current + snap) return current;
    const int lo = *std::min_element(sizes.begin(), sizes.end());
    const int hi = *std::max_element(sizes.begin(), sizes.end());
    if (distance > current) {
        int best = hi;
        for (int s : sizes)
            if (s > distance && s < best) best = s;
        // Smallest size still larger than the cursor, else the largest.
        bool any = std::any_of(sizes.begin(), sizes.end(), [&](int s) { return s > distance; });
        return any ? best : hi;
    }
    int best = lo;
    bool any = false;
    for (int s : sizes)
        if (s <= distance && (!any || s > best)) {
            best = s;
            any = true;
        }
    return any ? best : lo;
}

int SnapDistance(const std::vector<int>& sizes, int current) {
    // Snap is capped one below the gap to the nearest other size and never goes negative. Example:
    // current 80 with sizes {40,80,90} gives min(12, 39, 9) = 9.
    int snap = 12;
    for (int s : sizes)
        if (s != current) snap = std::min(snap, (s > current ? s - current : current - s) - 1);
    return std::max(snap, 0);
}

// ---- frames and hit tests ----------------------------------------------------

int HandleLength(Grip g, bool closeWhenDocked) {
    // A close button needs 14 whatever the grip style; with no close button and no grip there is
    // no handle.
    if (closeWhenDocked) return 14;
    return g == Grip::Double ? 9 : g == Grip::Single ? 6 : 0;
}

int FirstGripAt(Grip g, bool closeWhenDocked) {
    if (g == Grip::Double) return closeWhenDocked ? 5 : 4;
    return closeWhenDocked ? 7 : 3;
}

// The close button is a square of side 11. On a vertical bar it sits at the right of the client
// width, otherwise at the left. Example: client width 30 and vertical gives {21,3,32,14}.
Box DockedCloseButton(Grip g, bool vertical, int clientWidth) {
    const int side = HandleLength(g, true) - 3;
    if (vertical) {
        const int x = clientWidth + 2 - side;
        return {x, 3, x + side, 3 + side};
    }
    return {3, 2, 3 + side, 2 + side};
}

// Adds "..." and then erases the character just before the dots until the text fits, or only one
// character plus the dots is left. Example: "Toolbar" becomes "Toolba...", then "Toolb...", and so
// on.
std::string ShortenCaption(const std::string& Text, int Width, const std::function<int(const std::string&)>& Measure) {
    if (Measure(Text) <= Width) return Text;
    std::string s = Text + "...";
    while (s.size() >= 5 && Measure(s) > Width) s.erase(s.size() - 4, 1);
    return s;
}

// f and fy are the side and top frame thicknesses (fy falls back to f when negative), and c is the
// caption height. The close button is the last c-1 pixels of the caption strip. With corner
// sizing, the corners reach c-1 pixels past the frame along each edge.
Hit FloatingHitTest(Pt p, int w, int h, int f, int c, bool showCaption, bool hasClose, bool resizable,
                    bool cornerSizing, int fy) {
    if (fy < 0) fy = f;
    if (showCaption && p.y >= fy && p.y < fy + c - 1 && p.x >= f && p.x < w - f) {
        const int side = c - 1;
        if (hasClose && p.x >= w - f - side) return Hit::Close;
        return Hit::Client;
    }
    if (!resizable) return Hit::Client;
    const int cornerX = c - 1 + f, cornerY = c - 1 + fy;
    if (cornerSizing) {
        if (p.x < f) return p.y < cornerY ? Hit::TopLeft : p.y >= h - cornerY ? Hit::BottomLeft : Hit::Left;
        if (p.x >= w - f - 1) return p.y < cornerY ? Hit::TopRight : p.y >= h - cornerY ? Hit::BottomRight : Hit::Right;
        if (p.y < fy) return p.x < cornerX ? Hit::TopLeft : p.x >= w - cornerX ? Hit::TopRight : Hit::Top;
        if (p.y >= h - fy) return p.x < cornerX ? Hit::BottomLeft : p.x >= w - cornerX ? Hit::BottomRight : Hit::Bottom;
        return Hit::Client;
    }
    if (p.y < fy) return Hit::Top;
    if (p.y >= h - fy) return Hit::Bottom;
    if (p.x < f) return Hit::Left;
    if (p.x >= w - f - 1) return Hit::Right;
    return Hit::Client;
}

// ---- dragging ------------------------------------------------------------------

namespace {
bool WithinSpan(int v, int lo, int hi, int slack, int offset, int size) {
    // The slack is split by where the grab point lies in the window. Example: slack 32 with offset
    // 0 accepts lo-32 up to hi-1; with the grab at the last pixel it accepts lo up to hi+31. A
    // window of size 1 or less splits the slack evenly.
    const int s = size > 1 ? static_cast<int>(static_cast<long long>(slack) * offset / (size - 1)) : slack / 2;
    return v >= lo - (slack - s) && v <= hi - 1 + s;
}
}  // namespace

bool NearDock(Box dock, bool empty, bool vertical, Pt cursor, Pt offset, int winW, int winH) {
    // An empty dock gets one pixel of thickness so that it can be reached at all.
    if (empty) {
        if (vertical)
            ++dock.r;
        else
            ++dock.b;
    }
    if (!WithinSpan(cursor.x, dock.l, dock.r, 32, offset.x, winW)) return false;
    if (vertical && (cursor.y < dock.t || cursor.y >= dock.b)) return false;
    return WithinSpan(cursor.y, dock.t, dock.b, 20, offset.y, winH);
}

int ScaleOffset(int offset, int oldSize, int newSize) {
    // Keeps the grab point at the same fraction of the window. Example: offset 50 with an old size
    // of 101 and a new size of 51 gives 50*50/100 = 25.
    if (oldSize <= 1 || newSize <= 1) return 0;
    return static_cast<int>(static_cast<long long>(offset) * (newSize - 1) / (oldSize - 1));
}

Box KeepOutlineOnArea(Box r, Box work, int frame, int caption, int frameY) {
    if (frameY < 0) frameY = frame;
    // At least frame+4 pixels stay on the work area on each side. Example: work.l 0 with frame 3
    // needs the right edge at 7 or more; otherwise l becomes 7-w.
    const int keepX = frame + 4, keepY = frameY + 4;
    const int w = r.w(), h = r.h();
    if (r.r < work.l + keepX) r.l = work.l + keepX - w;
    if (r.l > work.r - keepX) r.l = work.r - keepX;
    if (r.b < work.t + keepY) r.t = work.t + keepY - h;
    if (r.t > work.b - keepY) r.t = work.b - keepY;
    // The client area (below frame and caption) not above the top + 4.
    if (r.t + frameY + caption < work.t + 4) r.t = work.t + 4 - frameY - caption;
    r.r = r.l + w;
    r.b = r.t + h;
    return r;
}

std::array<Box, 4> OutlineBands(Box r, int fx, int fy) {
    // Bands are at most half the size plus 1 thick, so a small outline does not overlap itself;
    // the side bands fill only the space between the top and bottom bands.
    const int tx = std::min(fx, r.w() / 2 + 1), ty = std::min(fy, r.h() / 2 + 1);
    const int sideTop = r.t + ty, sideBottom = std::max(sideTop, r.b - ty);
    return {{{r.l, r.t, r.r, r.t + ty},
             {r.l, r.b - ty, r.r, r.b},
             {r.l, sideTop, r.l + tx, sideBottom},
             {r.r - tx, sideTop, r.r, sideBottom}}};
}

Box MoveOnScreen(Box r, Box work, bool onlyIfFullyOff) {
    if (onlyIfFullyOff && Intersects(r, work)) return r;
    const int w = r.w(), h = r.h();
    // Right and bottom are fixed first, so a rectangle larger than the work area ends up aligned
    // to its left and top.
    if (r.r > work.r) r.l = work.r - w;
    if (r.b > work.b) r.t = work.b - h;
    if (r.l < work.l) r.l = work.l;
    if (r.t < work.t) r.t = work.t;
    r.r = r.l + w;
    r.b = r.t + h;
    return r;
}

Box SizeByHandle(Box r, int handle, int dx, int dy, int minW, int minH) {
    // Handles: 0 left, 1 right, 2 top, 3 top-left, 4 top-right, 5 bottom, 6 bottom-left, 7
    // bottom-right. Only the moving edges are clamped, keeping minW and minH.
    const bool left = handle == 0 || handle == 3 || handle == 6;
    const bool right = handle == 1 || handle == 4 || handle == 7;
    const bool top = handle >= 2 && handle <= 4;
    const bool bottom = handle >= 5 && handle <= 7;
    if (left) r.l = std::min(r.l + dx, r.r - minW);
    if (right) r.r = std::max(r.r + dx, r.l + minW);
    if (top) r.t = std::min(r.t + dy, r.b - minH);
    if (bottom) r.b = std::max(r.b + dy, r.t + minH);
    return r;
}

// ---- button content ---------------------------------------------------------

ContentPlace PlaceContent(int Space, int GlyphLen, int CaptionLen, int Margin, int Spacing, bool GlyphFirst) {
    // A value of -1 for Margin centres the content, and -1 for Spacing spreads it. Example: Space
    // 100, glyph 16, caption 40, margin -1 and spacing 4 give a margin of (100-60+1)/2 = 20, so
    // the glyph goes at 20 and the caption at 40. With both -1, each is (100-56)/3 = 14.
    int spacing = GlyphLen == 0 || CaptionLen == 0 ? 0 : Spacing;
    int margin = Margin;
    if (margin == -1) {
        if (spacing == -1) {
            margin = (Space - GlyphLen - CaptionLen) / 3;
            spacing = margin;
        } else {
            margin = (Space - (GlyphLen + spacing + CaptionLen) + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = (Space - (margin + GlyphLen) - CaptionLen) / 2;
    }
    ContentPlace p;
    p.margin = margin;
    p.spacing = spacing;
    if (GlyphFirst) {
        p.glyph = margin;
        p.caption = margin + GlyphLen + spacing;
    } else {
        p.caption = margin;
        p.glyph = margin + CaptionLen + spacing;
    }
    return p;
}

}  // namespace bramble::tblayout
