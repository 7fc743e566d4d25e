; vrc7.s: "Sorvel VRC7 Demo", a demo tune for the Konami VRC7 and the 2A03.
;
; An original piece in D major, a sixteenth note is 7 frames (128.6 beats a
; minute), 16 bars of 4/4, 29.8 seconds, looping to its start forever:
;
;   A (bars 1-8)    D Bm G A D F#m G A   the melody on a built-in instrument
;                   with vibrato, a two-voice pad that rings on after each
;                   chord (sustain), bell-like broken chords in eighths, a
;                   syncopated bass on the user instrument, offbeat plucks
;   B (bars 9-16)   Em A F#m Bm G A Bm A the melody moves to a brighter
;                   built-in instrument, the plucks give way to a slow
;                   countermelody, the drums add a fill at the end
;
; Channels: VRC7 FM channels 0 (melody), 1 and 2 (pad), 3 (broken chords),
; 4 (bass, the user instrument) and 5 (plucks, countermelody); 2A03 triangle
; (a kick drum that falls in pitch) and noise (hi-hats and snare).

DRV_CHANNELS = 8
SONG_TICK    = 7                ; frames per sixteenth note

.include "nsf_header.inc"
NSF_HEADER 1, 1, $8000, init, play, "Sorvel VRC7 Demo", "Sorvel", "2026 Sorvel project", 0, $02

.segment "CODE"

init:
    jmp drv_init

play:
    jmp drv_play

.include "driver.inc"
.include "driver_2a03.inc"
.include "driver_vrc7.inc"

.segment "RODATA"

dpcm_samples:                   ; no DPCM samples: the DPCM back end is not used

; The user instrument: a plucked bass. Modulator and carrier at the
; fundamental, the modulator sustained with feedback 6 and settling 9 dB
; down after its attack (the tone darkens), the carrier percussive, fading
; slowly while the key is held.
vrc7_user_patch:
    .byte $21                   ; modulator: sustained, multiple 1
    .byte $01                   ; carrier: percussive, multiple 1
    .byte $17                   ; modulator level 23 (17 dB down)
    .byte $06                   ; both sine, feedback 6
    .byte $F4                   ; modulator attack 15, decay 4
    .byte $F2                   ; carrier attack 15, decay 2
    .byte $33                   ; modulator sustain level 3, release 3
    .byte $26                   ; carrier sustain level 2, release 6

song_channels:
    DRV_CHANNEL bk_vrc7_0,   song_lead
    DRV_CHANNEL bk_vrc7_1,   song_pad_hi
    DRV_CHANNEL bk_vrc7_2,   song_pad_lo
    DRV_CHANNEL bk_vrc7_3,   song_arp
    DRV_CHANNEL bk_vrc7_4,   song_bass
    DRV_CHANNEL bk_vrc7_5,   song_pluck
    DRV_CHANNEL bk_triangle, song_kick
    DRV_CHANNEL bk_noise,    song_drums

; ---------------------------------------------------------------------------
; Instruments. FM notes keep a flat volume (the chip shapes them); the
; timbre byte picks the chip instrument and the sustain bit.

I_LEAD   = 0                    ; melody in A: built-in 4, vibrato, sustain
I_LEAD2  = 1                    ; melody in B: built-in 7, sustain
I_PAD    = 2                    ; pad: built-in 12, sustain
I_BELL   = 3                    ; broken chords: built-in 10
I_BASS   = 4                    ; bass: the user instrument
I_PLUCK  = 5                    ; offbeat plucks: built-in 3
I_CTR    = 6                    ; countermelody: built-in 5, sustain
I_KICK   = 7                    ; triangle, falling
I_HAT    = 8
I_SNARE  = 9

song_instruments:
    INSTRUMENT env_on, , tim_lead,  ,             24, 16, 3
    INSTRUMENT env_on, , tim_lead2, ,             24, 16, 3
    INSTRUMENT env_on, , tim_pad
    INSTRUMENT env_on, , tim_bell
    INSTRUMENT env_on, , tim_bass
    INSTRUMENT env_on, , tim_pluck
    INSTRUMENT env_on, , tim_ctr
    INSTRUMENT env_kick, , ,        env_kick_arp
    INSTRUMENT env_hat
    INSTRUMENT env_snare

env_on:         .byte 15, $80, 0
tim_lead:       .byte $40 | VRC7_SUSTAIN, $80, 0
tim_lead2:      .byte $70 | VRC7_SUSTAIN, $80, 0
tim_pad:        .byte $C0 | VRC7_SUSTAIN, $80, 0
tim_bell:       .byte $A0, $80, 0
tim_bass:       .byte $00, $80, 0
tim_pluck:      .byte $30, $80, 0
tim_ctr:        .byte $50 | VRC7_SUSTAIN, $80, 0
env_kick:       .byte 15, 15, 15, 15, 15, 0, $80, 5
env_kick_arp:   .lobytes 0, -5, -10, -15, -20, -25
                .byte $80, 5
env_hat:        .byte 8, 5, 3, 1, 0, $80, 4
env_snare:      .byte 13, 11, 9, 8, 6, 5, 4, 3, 2, 1, 0, $80, 10

; ---------------------------------------------------------------------------
; FM channel 0: the melody.

ENTRY song_lead
    INS I_LEAD
    VOL 13
    TRANS 0
    ; A
    N A5, 6                                     ; D
    N Fs5, 2
    N A5, 4
    N D6, 4
    N Cs6, 4                                    ; Bm
    N B5, 4
    N Fs5, 8
    N G5, 4                                     ; G
    N A5, 2
    N B5, 2
    N D6, 4
    N B5, 4
    N A5, 12                                    ; A
    N E5, 4
    N Fs5, 4                                    ; D
    N A5, 4
    N D6, 6
    N E6, 2
    N Fs6, 4                                    ; F#m
    N E6, 4
    N Cs6, 8
    N D6, 6                                     ; G
    N B5, 2
    N G5, 4
    N B5, 4
    N A5, 12                                    ; A
    REST 4
    ; B
    INS I_LEAD2
    VOL 13
    N G5, 4                                     ; Em
    N Fs5, 2
    N E5, 2
    N B5, 8
    N A5, 4                                     ; A
    N G5, 2
    N Fs5, 2
    N E5, 4
    N Cs5, 4
    N Fs5, 4                                    ; F#m
    N A5, 4
    N Cs6, 4
    N A5, 4
    N B5, 6                                     ; Bm
    N Cs6, 2
    N D6, 8
    N E6, 4                                     ; G
    N D6, 2
    N B5, 2
    N G5, 4
    N B5, 4
    N Cs6, 4                                    ; A
    N B5, 2
    N A5, 2
    N E5, 4
    N A5, 4
    N D6, 4                                     ; Bm
    N Cs6, 4
    N B5, 4
    N Fs5, 4
    N E5, 4                                     ; A
    N A5, 4
    N Cs6, 4
    N E6, 4
    JUMP song_lead

; ---------------------------------------------------------------------------
; FM channels 1 and 2: the pad, one chord a bar, released just before the
; next so that the sustain lets it ring into it.

.macro PAD note
    N note, 15
    REST 1
.endmacro

ENTRY song_pad_hi
    INS I_PAD
    VOL 10
    TRANS 0
    PAD A4                                      ; D
    PAD B4                                      ; Bm
    PAD B4                                      ; G
    PAD Cs5                                     ; A
    PAD A4                                      ; D
    PAD A4                                      ; F#m
    PAD B4                                      ; G
    PAD Cs5                                     ; A
    PAD G4                                      ; Em
    PAD A4                                      ; A
    PAD A4                                      ; F#m
    PAD B4                                      ; Bm
    PAD B4                                      ; G
    PAD Cs5                                     ; A
    PAD D5                                      ; Bm
    PAD Cs5                                     ; A
    JUMP song_pad_hi

ENTRY song_pad_lo
    INS I_PAD
    VOL 10
    TRANS 0
    PAD Fs4                                     ; D
    PAD Fs4                                     ; Bm
    PAD G4                                      ; G
    PAD E4                                      ; A
    PAD Fs4                                     ; D
    PAD Fs4                                     ; F#m
    PAD G4                                      ; G
    PAD E4                                      ; A
    PAD E4                                      ; Em
    PAD E4                                      ; A
    PAD Fs4                                     ; F#m
    PAD Fs4                                     ; Bm
    PAD G4                                      ; G
    PAD E4                                      ; A
    PAD Fs4                                     ; Bm
    PAD E4                                      ; A
    JUMP song_pad_lo

; ---------------------------------------------------------------------------
; FM channel 3: broken chords in eighths (patterns on D, transposed).

ENTRY song_arp
    INS I_BELL
    VOL 8
    TRANS 0                                     ; D
    CALL pat_arp_maj
    TRANS -3                                    ; Bm
    CALL pat_arp_min
    TRANS -7                                    ; G
    CALL pat_arp_maj
    TRANS -5                                    ; A
    CALL pat_arp_maj
    TRANS 0                                     ; D
    CALL pat_arp_maj
    TRANS 4                                     ; F#m
    CALL pat_arp_min
    TRANS -7                                    ; G
    CALL pat_arp_maj
    TRANS -5                                    ; A
    CALL pat_arp_maj
    VOL 10
    TRANS 2                                     ; Em
    CALL pat_arp_min
    TRANS -5                                    ; A
    CALL pat_arp_maj
    TRANS 4                                     ; F#m
    CALL pat_arp_min
    TRANS -3                                    ; Bm
    CALL pat_arp_min
    TRANS -7                                    ; G
    CALL pat_arp_maj
    TRANS -5                                    ; A
    CALL pat_arp_maj
    TRANS -3                                    ; Bm
    CALL pat_arp_min
    TRANS -5                                    ; A
    CALL pat_arp_maj
    JUMP song_arp

ENTRY pat_arp_maj
    N D5, 2
    N A5, 2
    N Fs5, 2
    N A5, 2
    N D6, 2
    N A5, 2
    N Fs5, 2
    N A5, 2
    RET

ENTRY pat_arp_min
    N D5, 2
    N A5, 2
    N F5, 2
    N A5, 2
    N D6, 2
    N A5, 2
    N F5, 2
    N A5, 2
    RET

; ---------------------------------------------------------------------------
; FM channel 4: the bass on the user instrument (one bar on D, transposed).

ENTRY song_bass
    INS I_BASS
    VOL 13
    TRANS 0                                     ; D
    CALL pat_bass
    TRANS -3                                    ; Bm
    CALL pat_bass
    TRANS -7                                    ; G
    CALL pat_bass
    TRANS -5                                    ; A
    CALL pat_bass
    TRANS 0                                     ; D
    CALL pat_bass
    TRANS 4                                     ; F#m
    CALL pat_bass
    TRANS -7                                    ; G
    CALL pat_bass
    TRANS -5                                    ; A
    CALL pat_bass
    TRANS 2                                     ; Em
    CALL pat_bass
    TRANS -5                                    ; A
    CALL pat_bass
    TRANS 4                                     ; F#m
    CALL pat_bass
    TRANS -3                                    ; Bm
    CALL pat_bass
    TRANS -7                                    ; G
    CALL pat_bass
    TRANS -5                                    ; A
    CALL pat_bass
    TRANS -3                                    ; Bm
    CALL pat_bass
    TRANS -5                                    ; A
    CALL pat_bass_turn
    JUMP song_bass

ENTRY pat_bass
    N D2, 3
    N D2, 3
    N D3, 2
    N D2, 4
    N A2, 2
    N D3, 2
    RET

ENTRY pat_bass_turn                             ; the last bar walks up
    N D2, 3
    N D2, 3
    N D3, 2
    N B1, 2
    N Cs2, 2
    N D2, 2
    N Fs2, 2
    RET

; ---------------------------------------------------------------------------
; FM channel 5: offbeat plucks in A, a slow countermelody in B.

ENTRY song_pluck
    INS I_PLUCK
    VOL 10
    TRANS 0
    CALL pat_pluck                              ; D
    TRANS -3                                    ; Bm
    CALL pat_pluck
    TRANS 5                                     ; G
    CALL pat_pluck
    TRANS -5                                    ; A
    CALL pat_pluck
    TRANS 0                                     ; D
    CALL pat_pluck
    TRANS 4                                     ; F#m
    CALL pat_pluck
    TRANS 5                                     ; G
    CALL pat_pluck
    TRANS -5                                    ; A
    CALL pat_pluck
    INS I_CTR
    VOL 11
    TRANS 0
    N B4, 8                                     ; Em
    N G4, 8
    N A4, 8                                     ; A
    N Cs5, 8
    N Cs5, 8                                    ; F#m
    N A4, 8
    N D5, 8                                     ; Bm
    N Fs5, 8
    N G5, 8                                     ; G
    N D5, 8
    N E5, 8                                     ; A
    N Cs5, 8
    N D5, 8                                     ; Bm
    N B4, 8
    N Cs5, 12                                   ; A
    REST 4
    JUMP song_pluck

ENTRY pat_pluck                                 ; the chord's fifth, offbeats
    REST 2
    N A4, 2
    REST 2
    N A4, 2
    REST 2
    N A4, 2
    REST 2
    N A4, 1
    N A4, 1
    RET

; ---------------------------------------------------------------------------
; Triangle: the kick, on 1 and 3 with a push before 3 in every other bar.

ENTRY song_kick
    INS I_KICK
    TRANS 0
    LOOPA_BEGIN
    N C4, 8
    N C4, 8
    N C4, 6
    N C4, 2
    N C4, 8
    LOOPA_END 8
    JUMP song_kick

; ---------------------------------------------------------------------------
; Noise: hi-hats in eighths, snare on 2 and 4, a fill in the last bar.

NZ_HAT   = 0
NZ_SNARE = 6

.macro HH len
    INS I_HAT
    N NZ_HAT, len
.endmacro
.macro SN len
    INS I_SNARE
    N NZ_SNARE, len
.endmacro

ENTRY song_drums
    VOL 15
    TRANS 0
    LOOPA_BEGIN
    CALL pat_beat
    LOOPA_END 15
    HH 2                                        ; the fill
    HH 2
    SN 2
    HH 2
    SN 2
    SN 1
    SN 1
    SN 2
    SN 2
    JUMP song_drums

ENTRY pat_beat
    HH 2
    HH 2
    SN 2
    HH 2
    HH 2
    HH 2
    SN 2
    HH 1
    HH 1
    RET
