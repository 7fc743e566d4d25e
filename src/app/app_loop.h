#pragma once

#include <functional>

class CNSF;
class CPLAYLIST;

// The main loop: handle the pending events, then run one frame and the
// playlist's idle step. While nothing is loaded, or a menu holds the
// program, it sleeps until the next event instead of spinning. Returns once
// `finished` says so after an event.
void RunAppLoop(CNSF& player, CPLAYLIST& playlist, const std::function<bool()>& finished);
