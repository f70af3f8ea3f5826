// The packet order of a tile: the five progression orders as the nested loops of ISO/IEC
// 15444-1 B.12 (one precinct per resolution), with components of fewer decomposition levels
// and empty resolutions, which have no packets.
#include "codecs/JPXTile.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Packet = std::tuple<int, int, int>; // layer, resolution, component

// Components with the given resolution counts; resolution (component, r) listed in `empty`
// has no area.
std::vector<JPXTileComponent> components(const std::vector<int> &resolutions,
                                         const std::vector<std::pair<int, int>> &empty) {
  std::vector<JPXTileComponent> comps(resolutions.size());
  for (size_t c = 0; c < comps.size(); ++c) {
    comps[c].resolutions.resize(static_cast<size_t>(resolutions[c]));
    for (JPXResolution &res : comps[c].resolutions) {
      res.x1 = 4;
      res.y1 = 4;
    }
  }
  for (const auto &e : empty)
    comps[static_cast<size_t>(e.first)].resolutions[static_cast<size_t>(e.second)].x1 = 0;
  return comps;
}

bool hasPacket(const std::vector<JPXTileComponent> &comps, int r, int c) {
  const JPXTileComponent &tc = comps[static_cast<size_t>(c)];
  return r < static_cast<int>(tc.resolutions.size()) &&
         tc.resolutions[static_cast<size_t>(r)].hasPackets();
}

std::vector<Packet> expectedOrder(int progression, int layers,
                                  const std::vector<JPXTileComponent> &comps) {
  const int nc = static_cast<int>(comps.size());
  int nr = 0;
  for (const JPXTileComponent &tc : comps)
    nr = std::max(nr, static_cast<int>(tc.resolutions.size()));
  std::vector<Packet> out;
  auto add = [&](int l, int r, int c) {
    if (hasPacket(comps, r, c)) out.emplace_back(l, r, c);
  };
  switch (progression) {
  case 0: // layer, resolution, component
    for (int l = 0; l < layers; ++l)
      for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c)
          add(l, r, c);
    break;
  case 1: // resolution, layer, component
    for (int r = 0; r < nr; ++r)
      for (int l = 0; l < layers; ++l)
        for (int c = 0; c < nc; ++c)
          add(l, r, c);
    break;
  case 2: // resolution, (position), component, layer
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c)
        for (int l = 0; l < layers; ++l)
          add(l, r, c);
    break;
  default: // (position), component, resolution, layer; and component, (position), ...
    for (int c = 0; c < nc; ++c)
      for (int r = 0; r < nr; ++r)
        for (int l = 0; l < layers; ++l)
          add(l, r, c);
  }
  return out;
}

TEST(JPXPacketOrder, FiveProgressionsWithUnevenComponents) {
  struct Layout {
    const char *name;
    std::vector<int> resolutions;
    std::vector<std::pair<int, int>> empty;
  };
  const Layout layouts[] = {
      {"equal components", {3, 3, 3}, {}},
      {"a component with fewer levels", {4, 1, 3}, {}},
      {"empty resolutions", {3, 2, 3}, {{0, 0}, {2, 1}}},
      {"one component, one resolution", {1}, {}},
  };
  for (const Layout &layout : layouts)
    for (int progression = 0; progression <= 4; ++progression)
      for (int layers : {1, 3}) {
        SCOPED_TRACE(testing::Message()
                     << layout.name << ", order " << progression << ", " << layers << " layers");
        const std::vector<JPXTileComponent> comps = components(layout.resolutions, layout.empty);
        JPXPacketOrder order;
        order.init(progression, layers, comps);
        std::vector<Packet> got;
        for (int guard = 0; !order.done() && guard < 1000; ++guard) {
          got.emplace_back(order.layer(), order.resolution(), order.component());
          order.advance();
        }
        EXPECT_EQ(got, expectedOrder(progression, layers, comps));
      }
}

TEST(JPXPacketOrder, NoPacketsAndUnknownOrders) {
  JPXPacketOrder order;
  order.init(0, 0, components({3}, {}));
  EXPECT_TRUE(order.done()); // no layers
  order.init(0, 2, components({2, 2}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  EXPECT_TRUE(order.done()); // every resolution empty
  // An unknown order advances nothing: the first packet again and again.
  order.init(7, 2, components({2, 2}, {{0, 0}}));
  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(order.done());
    EXPECT_EQ(Packet(order.layer(), order.resolution(), order.component()), Packet(0, 0, 1));
    order.advance();
  }
}

} // namespace
