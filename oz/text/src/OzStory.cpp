#include "oz/OzStory.h"

// Defined with the story: the page-item layer knows stories only by name.
OzStory* OzPageItem::QueryStory() const { return new OzStory(*this); }
