#include "app/ChainStage.h"

ChainStage::~ChainStage()
{
    insert.reset();
    editor.reset(); // closes the window before the plug-in it shows goes away
    plugin.reset();
}

std::unique_ptr<ChainStage> makeChainStage() { return std::make_unique<ChainStage>(); }
