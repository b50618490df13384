// Compiled by the layer tests (tests/layers/CMakeLists.txt) with the include folders of one library
// only: includes the one header named by KELVANE_LAYER_HEADER, and nothing else.
#include KELVANE_LAYER_HEADER
