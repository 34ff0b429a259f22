#pragma once

// The left edge, in twips, that centres a window on an area that starts at `areaLeft`: each
// width is rounded and halved by itself, so the result can differ by one from half the
// difference. Overflow raises.
float TopCentreLeft(float areaLeft, float areaWidth, float windowWidth);
