// The writer's documented normalisations, as an oracle for the round-trip tests.
#include "support/expected.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "archive/archivein.h"
#include "archive/archiveout.h"
#include "util/strutil.h"

namespace zumelto::test {

namespace {

// Changes a model in place to what a rewrite should give. Changes made by this class pass through
// Set, which records the rule's name in fired only if the value really differs; a rule that hits
// many records is still listed once.
class Rules {
 public:
  std::set<std::string> fired;

  template <class T>
  void Set(T& field, const T& value, const char* rule) {
    // A NaN is unequal even to itself and would count as changed here; Size stops NaN before it
    // gets this far.
    if (!(field == value)) {
      field = value;
      fired.insert(rule);
    }
  }
  void Size(double& v, const char* rule) {
    double l = LimitTextSize(v);
    if (l != v && !std::isnan(v)) Set(v, l, rule);
  }
  void Text(std::u16string& s, const char* rule) { Set(s, DelLineMarks(s), rule); }

  // Attribute values as the writer writes them and the reader reads them back. The
  // writer's rules for them are checked byte by byte in the writer's tests; here they are
  // taken from the writer itself.
  void Attr(TEntJwwAttr& a, int kind, int ver) {
    // Writes the attributes alone and reads them back with the same version and kind; both ends
    // must agree, or the bytes would be taken apart differently.
    ByteWriter w;
    WriteEntAttr(w, ver, a, kind);
    ByteReader in(w.buffer().data(), w.size());
    bool unicode = false;
    ArchiveIn io(in, unicode);
    io.ver = ver;
    TEntJwwAttr e;
    io.attr(e, kind);
    Set(a, e, "entity attributes outside their ranges");
  }

  void Moji(TEntJwwMoji& m, int ver) {
    Attr(m.att, 4, ver);
    Size(m.dSizeX, "text sizes limited");
    Size(m.dSizeY, "text sizes limited");
    Text(m.strFontName, "line marks and control characters removed from strings");
    Text(m.str, "line marks and control characters removed from strings");
  }

  void Ten(TEntJwwTen& t, int ver) {
    // A point whose style becomes 1 loses its optional fields.
    bool stored = t.att.nPenStyle == 100;
    // The style had to be looked at first, since this call may replace it.
    Attr(t.att, 3, ver);
    if (!stored) {
      Set(t.nCode, 0u, "point fields");
      Set(t.radKaitenKaku, 0.0, "point fields");
    }
  }

  void Lists(EntityListsRef L, int ver, const std::function<uint32_t(uint32_t)>& blockNo) {
    for (auto& e : L.line) Attr(e.att, 1, ver);
    for (auto& e : L.enko) Attr(e.att, 2, ver);
    for (auto& e : L.ten) Ten(e, ver);
    for (auto& e : L.moji) Moji(e, ver);
    for (auto& e : L.sunpo) {
      Attr(e.att, 5, ver);
      Attr(e.Sen.att, 1, ver);
      Moji(e.Moji, ver);
      // Below 420 the auxiliary lines and points are left as they are.
      if (ver >= 420) {
        Attr(e.Ho1.att, 1, ver);
        Attr(e.Ho2.att, 1, ver);
        for (auto* t : {&e.Te1, &e.Te2, &e.Kt1, &e.Kt2}) Ten(*t, ver);
      }
    }
    for (auto& e : L.solid) Attr(e.att, 6, ver);
    for (auto& e : L.block) {
      Attr(e.att, 7, ver);
      Set(e.nNumber, blockNo(e.nNumber), "block definitions renumbered");
    }
  }
};

}  // namespace

std::set<std::string> ExpectAfterRewrite(TJwwData& d, int ver) {
  Rules r;
  TEntJwwHeader& h = d.Enthd;
  // Version 420 and older ones stop at -101, so -150 becomes -101. The value derived from the
  // width must then be computed again.
  if (ver <= 420 && h.nMaxDrawWid < -101) {
    r.Set(h.nMaxDrawWid, -101, "line width limit below 421");
    DeriveMaxDrawWid(h);
  }
  for (size_t i = 0; i < d.EntCol.size(); ++i) {
    auto& c = d.EntCol[i];
    // Values outside 0 to 0xFFFFFF become 0 instead of being clamped: 0x1000000 gives 0, not
    // 0xFFFFFF.
    auto rgb = [](int32_t v) { return v < 0 || v > 0xFFFFFF ? 0 : v; };
    r.Set(c.aPenColor, rgb(c.aPenColor), "colours and widths limited");
    r.Set(c.anPenWidth, std::clamp(c.anPenWidth, 1, 16), "colours and widths limited");
    // The first colour prints as 0xFFFFFF whatever it held.
    r.Set(c.aPrtPenColor, i == 0 ? 0xFFFFFF : rgb(c.aPrtPenColor), "colours and widths limited");
    r.Set(c.anPrtPenWidth, std::clamp(c.anPrtPenWidth, 1, 500), "colours and widths limited");
    r.Set(c.adPrtTenHankei, std::clamp(c.adPrtTenHankei, 0.1, 10.0), "print point radius limited");
  }
  if (ver >= 600) {
    // Both values share one number, with nPrtDispOnlyNonDraw in the last digit, and it must be
    // formed before either Set changes its parts. 600 and 1 give 6001 and come back unchanged; 0
    // and 1 give 11, which reads back as 1 and 1.
    int32_t stored = h.nPrtDispOnlyNonDraw + (h.nPrtDpi > 0 ? 10 * h.nPrtDpi : 10);
    r.Set(h.nPrtDpi, stored / 10, "print value from 600");
    r.Set(h.nPrtDispOnlyNonDraw, stored % 10, "print value from 600");
  }
  for (auto& l : d.EntLay) r.Text(l.aStrLayName, "layer and group names cleaned");
  for (auto& g : d.EntLgrp) r.Text(g.aStrGLayName, "layer and group names cleaned");
  if (ver >= 420) {
    for (int i = 0; i < int(d.EntColS.size()); ++i) {
      auto& c = d.EntColS[i];
      std::u16string n = DelLineMarks(c.astrUDColorName);
      // DelSpaces only decides whether the name is blank; n itself keeps its spaces.
      if (DelSpaces(n).empty()) n = u"Color_" + IntToText(i);
      r.Set(c.astrUDColorName, n, "extended colour names");
      if (i >= 17) r.Set(c.aPrtPenColor, c.aPenColor, "extended print colours 17-256");
    }
    for (int i = 0; i < int(d.EntLtpS.size()); ++i) {
      auto& t = d.EntLtpS[i];
      int s = t.anUDLTypeSegment;
      // From entry 17 on, a segment count other than 2, 4, 6 or 8 resets the whole entry: entry 17
      // with 3 segments becomes LType_17 with 2.
      if (i >= 17 && s != 2 && s != 4 && s != 6 && s != 8) {
        TEntJwwLineTypeExNo f{int32_t(0xC3C3C3C3),      8, 1,         8,
                              u"LType_" + IntToText(i), 2, {1.0, 1.0}};
        r.Set(t.alLType, f.alLType, "extended line types 17-32 reset");
        r.Set(t.anTokushuSenUintDot, 8, "extended line types 17-32 reset");
        r.Set(t.anTokushuSenPich, 1, "extended line types 17-32 reset");
        r.Set(t.anPrtTokushuSenPich, 8, "extended line types 17-32 reset");
        r.Set(t.astrUDLTypeName, f.astrUDLTypeName, "extended line types 17-32 reset");
        r.Set(t.anUDLTypeSegment, 2, "extended line types 17-32 reset");
        r.Set(t.aadUDLTypePitch, f.aadUDLTypePitch, "extended line types 17-32 reset");
        // Type and name have just been set, so the steps below are skipped.
        continue;
      }
      if (t.alLType == 0) r.Set(t.alLType, -1, "extended line types of type 0");
      std::u16string n = DelLineMarks(t.astrUDLTypeName);
      if (DelSpaces(n).empty()) n = u"LType_" + IntToText(i);
      r.Set(t.astrUDLTypeName, n, "extended line type names");
    }
  }
  for (auto& m : d.EntMoj) {
    r.Size(m.adMojiX, "text type sizes limited");
    r.Size(m.adMojiY, "text type sizes limited");
  }
  r.Size(h.dMojiSizeX, "text type sizes limited");
  r.Size(h.dMojiSizeY, "text type sizes limited");

  for (auto& f : ExpectEntitiesAfterRewrite(d, ver)) r.fired.insert(f);
  // Set without a rule name, so a changed count does not show in the result.
  d.Enthd.n2 = int32_t(d.EntBlockDef.size());
  return r.fired;
}

std::set<std::string> ExpectEntitiesAfterRewrite(JwEntities& d, int ver) {
  Rules r;
  // Every definition stays, numbered by its place; insertions follow their definition.
  auto blockNo = d.BlockNoMapper();
  // blockNo is made before the loop below overwrites the definitions' numbers. With definitions 9,
  // 5 and 7, an insertion of 5 becomes 1, as its definition is the second.
  r.Lists(d.Lists(), ver, blockNo);
  for (size_t i = 0; i < d.EntBlockDef.size(); ++i) {
    auto& def = d.EntBlockDef[i];
    r.Attr(def.att, 8, ver);
    r.Set(def.nNumber, uint32_t(i), "block definitions renumbered");
    r.Text(def.strName, "line marks and control characters removed from strings");
    // Entities inside a definition go through the same rules and the same mapping, as definitions
    // may insert each other.
    r.Lists(ListsOf(def), ver, blockNo);
  }
  // Images go out as they were read; below 700 there are none to write.
  d.MakeBlockTree();
  return r.fired;
}

}  // namespace zumelto::test
