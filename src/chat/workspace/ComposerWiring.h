#pragma once

class ChatWorkspace;

// Connects the composer of the conversations screen to the screen: its callbacks, the option and
// attach panels over it, and the attachment commands, whose pictures arrive later for a draft.
class ComposerWiring
{
public:
    // Makes the screen's composer panels and attachment commands; the composer exists already.
    static void wire(ChatWorkspace &screen);
};
