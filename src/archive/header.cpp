// Sizing of the drawing header tables.
#include "archive/header.h"

namespace zumelto {

void SizeHeaderTables(JwwHeaderTables& d) {
  d.EntLgrp.assign(kLayerGroups, {});
  d.EntLay.assign(kLayers, {});
  d.EntCol.assign(kColors, {});
  d.EntLtp1.assign(kLineTypes1, {});
  d.EntLtp2.assign(kLineTypes2, {});
  d.EntLtp3.assign(kLineTypes3, {});
  d.EntColS.assign(kColorsEx, {});
  d.EntLtpS.assign(kLineTypesEx, {});
  d.EntMoj.assign(kMojiTypes, {});
}

}  // namespace zumelto
