/*
 * Calls the family functions in a fixed order and joins their lists, so each family's own order
 * survives.
 */
#include "Picture.h"

std::vector<Picture> allPictures()
{
    std::vector<Picture> all;
    for (auto family : {chromePictures, buttonPictures, tilePictures, lampPictures, rackPictures, miniPictures,
                        twelvePortPictures}) {
        std::vector<Picture> some = family();
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}
