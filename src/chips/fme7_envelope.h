#pragma once

// The FME-7's envelope shapes, shared by its software and hardware devices.
namespace fme7 {

// The envelope level 0-15 for shape 0-15 at envelope position x (x >= 0).
constexpr int ShapeLevel(int shape, int x) {
    const int y = x & 31;
    switch (shape) {
        case 8:
        case 12:  // falls like 8 in this engine, although an AY-3-8910 would rise
            return 15 - (x & 15);
        case 10:
            return y <= 15 ? 15 - y : y - 16;
        case 11:
            return x <= 15 ? 15 - x : 15;
        case 13:
            return x <= 15 ? x : 15;
        case 14:
            return y <= 15 ? y : 31 - y;
        case 4:
        case 5:
        case 6:
        case 7:
        case 15:
            return x <= 15 ? x : 0;
        default:  // 0-3 and 9
            return x <= 15 ? 15 - x : 0;
    }
}

}  // namespace fme7
