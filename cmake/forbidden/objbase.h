// The layer that includes this draws nothing and calls no window system: what it decides is
// shared by the dialogs of every system, and the window calls live in the front ends.
#error "this layer does not use the Windows headers"
