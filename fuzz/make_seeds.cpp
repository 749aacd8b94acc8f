// Writes small crafted drawings into a folder as seeds for the fuzzer.
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/jwwbuilder.h"

using namespace zumelto;
using namespace zumelto::test;

namespace {

// The entities of one list: one of each kind, points and solids in both layouts.
constexpr uint32_t kEntitiesPerList = 10;
void Entities(JwwBuilder& b, uint32_t blockNo) {
  b.Line(MakeLine(0, 0, 100, 50));
  TEntJwwEnko arc{};
  arc.att = Attr();
  arc.dHankei = 25;
  arc.radEnkoKaku = 3.14159;
  arc.dHenpeiRitsu = 1;
  b.Enko(arc);
  TEntJwwTen pt{};
  pt.att = Attr(1);
  pt.start_x = 5;
  b.Ten(pt);
  pt.att.nPenStyle = 100;  // a point with code, angle and scale
  pt.nCode = 3;
  pt.dBairitsu = 2;
  b.Ten(pt);
  b.Moji(MakeMoji(u"ＭＳ ゴシック", u"平面図 1:100"));
  TEntJwwSunpo dim{};
  dim.att = Attr();
  dim.Sen = MakeLine(0, -10, 100, -10);
  dim.Moji = MakeMoji(u"ＭＳ 明朝", u"100");
  dim.Ho1 = dim.Ho2 = dim.Sen;
  b.Sunpo(dim);
  TEntJwwSolid solid{};
  solid.att = Attr(1, 2);
  solid.end_x = solid.DPoint2_y = 10;
  b.Solid(solid);
  solid.att.nPenColor = 10;  // a solid with its own colour
  solid.Color = 0x336699;
  b.Solid(solid);
  b.Moji(MakeMoji(u"Arial", u"^@BMimage.bmp,100,100,0,0,1,0"));
  b.Block(MakeBlock(blockNo, 10, 20, 1.5, 0.5));
}

std::vector<uint8_t> Drawing(int ver, int opt) {
  JwwBuilder b(ver, opt);
  b.Header();
  b.Count(kEntitiesPerList);
  Entities(b, 1);
  // Definition 1 inserts definition 2, which inserts nothing; definition 3 is unused.
  b.DefCount(3);
  b.Def(1, u"外枠", kEntitiesPerList);
  Entities(b, 2);
  b.Def(2, u"inner", 2);
  b.Line(MakeLine(1, 1, 2, 2));
  b.Moji(MakeMoji(u"ＭＳ Ｐゴシック", u"部品"));
  b.Def(3, u"unused", 0, 0x80000001u);
  if (ver >= 700) {
    b.Images({{u"image.bmp", 6, {'B', 'M', 1, 2, 3, 4}},
              {u"photo.jpg.gz", 4, {0x1f, 0x8b, 8, 0}},
              {u"", 0, {}}});
  }
  return b.bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  struct Seed {
    int ver, opt;
  };
  for (Seed s : {Seed{220, 0},
                 {230, 0},
                 {300, 0},
                 {350, 0},
                 {351, 0},
                 {420, 0},
                 {600, 0},
                 {700, 0},
                 {700, kFileOutUnicode}}) {
    auto bytes = Drawing(s.ver, s.opt);
    std::string name = "seed-v" + std::to_string(s.ver) + (s.opt ? "-unicode" : "") + ".jww";
    FILE* f = std::fopen((out / name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
