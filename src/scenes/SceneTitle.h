// What the title scene offers the movie layer: putting its movie back at a time.
#pragma once

// When the movie player exists, seeks it to `seconds` with the stopped-picture cue.
void PlayTitleMovieAt(float seconds);
