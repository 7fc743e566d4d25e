; fme7.s: "Sorvel FME-7 Demo", a demo tune for the Sunsoft FME-7 and the 2A03.
;
; An original piece in G major, a sixteenth note is 7 frames (128.6 beats a
; minute), 16 bars of 4/4, 29.8 seconds, looping to its start forever:
;
;   A (bars 1-8)    G Em C D G Em Am D   the melody on tone A with vibrato, a
;                   half-note counterline on tone B, eighth-note broken chords
;                   on tone C plucked by the chip's falling envelope
;   B (bars 9-16)   C D Bm Em Am D G G   the broken chords swell in on the
;                   envelope's rising shape instead
;
; Channels: FME-7 tones A, B and C; 2A03 triangle (bass) and noise (drums).

DRV_CHANNELS = 5
SONG_TICK    = 7                ; frames per sixteenth note

.include "nsf_header.inc"
NSF_HEADER 1, 1, $8000, init, play, "Sorvel FME-7 Demo", "Sorvel", "2026 Sorvel project", 0, $20

.segment "CODE"

init:
    jmp drv_init

play:
    jmp drv_play

.include "driver.inc"
.include "driver_2a03.inc"
.include "driver_fme7.inc"

.segment "RODATA"

dpcm_samples:                   ; no DPCM samples: the DPCM back end is not used

song_channels:
    DRV_CHANNEL bk_fme7_a,   song_lead
    DRV_CHANNEL bk_fme7_b,   song_counter
    DRV_CHANNEL bk_fme7_c,   song_bells
    DRV_CHANNEL bk_triangle, song_bass
    DRV_CHANNEL bk_noise,    song_drums

; ---------------------------------------------------------------------------
; Instruments

I_LEAD    = 0                   ; tone A: driver envelope, vibrato
I_COUNTER = 1                   ; tone B: soft, held
I_PLUCK   = 2                   ; tone C: chip envelope, falling (shape 9)
I_SWELL   = 3                   ; tone C: chip envelope, rising (shape 13)
I_BASS    = 4                   ; triangle, detached eighths
I_KICK    = 5
I_SNARE   = 6
I_HAT     = 7

song_instruments:
    INSTRUMENT env_lead,    env_rel, ,            , 16, 20, 3
    INSTRUMENT env_counter, env_rel
    INSTRUMENT env_gate,    ,        env_t_pluck
    INSTRUMENT env_gate,    ,        env_t_swell
    INSTRUMENT env_gate
    INSTRUMENT env_kick,    ,        ,            env_kick_pitch
    INSTRUMENT env_snare
    INSTRUMENT env_hat

; The chip's volume steps are 3 dB: these envelopes stay in the upper range.
env_lead:       .byte 15, 15, 14, 14, 14, 13, $80, 5
env_rel:        .byte 11, 9, 7, 0, $80, 3
env_counter:    .byte 9, 10, 11, 12, 12, 12, 11, $80, 6
env_gate:       .res 12, 15
                .byte 0, $80, 12
env_t_pluck:    .byte FME7_ENV_TIMBRE 3, 9
                .byte $80, 0
env_t_swell:    .byte FME7_ENV_TIMBRE 1, 13
                .byte $80, 0
env_kick:       .byte 15, 12, 8, 5, 3, 1, 0, $80, 6
env_kick_pitch: .byte 0, 2, 4, 6, $80, 3
env_snare:      .byte 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0, $80, 11
env_hat:        .byte 7, 4, 2, 1, 0, $80, 4

; ---------------------------------------------------------------------------
; Tone A: the melody.

ENTRY song_lead
    INS I_LEAD
    VOL 15
    TRANS 0
    N D5, 4                                     ; G
    N G5, 4
    N B5, 6
    N A5, 2
    N G5, 4                                     ; Em
    N E5, 4
    N B4, 8
    N C5, 2                                     ; C
    N E5, 2
    N G5, 4
    N C6, 6
    N B5, 2
    N A5, 8                                     ; D
    N Fs5, 4
    N D5, 4
    N G5, 4                                     ; G
    N B5, 4
    N D6, 6
    N C6, 2
    N B5, 4                                     ; Em
    N G5, 4
    N E5, 8
    N A5, 4                                     ; Am
    N C6, 4
    N E5, 4
    N A5, 4
    N Fs5, 12                                   ; D
    REST 4
    N E5, 6                                     ; C
    N G5, 2
    N C6, 8
    N D6, 4                                     ; D
    N C6, 2
    N B5, 2
    N A5, 8
    N B5, 6                                     ; Bm
    N D6, 2
    N Fs5, 8
    N G5, 4                                     ; Em
    N B5, 4
    N E6, 8
    N C6, 4                                     ; Am
    N B5, 2
    N A5, 2
    N E5, 8
    N Fs5, 4                                    ; D
    N A5, 4
    N D6, 8
    N B5, 8                                     ; G
    N A5, 4
    N G5, 4
    N G5, 12                                    ; G
    REST 4
    JUMP song_lead

; ---------------------------------------------------------------------------
; Tone B: a counterline in half notes.

ENTRY song_counter
    INS I_COUNTER
    VOL 15
    TRANS 0
    N B4, 8                                     ; G
    N D5, 8
    N G4, 8                                     ; Em
    N B4, 8
    N E4, 8                                     ; C
    N G4, 8
    N Fs4, 8                                    ; D
    N A4, 8
    N B4, 8                                     ; G
    N D5, 8
    N E5, 8                                     ; Em
    N B4, 8
    N C5, 8                                     ; Am
    N E5, 8
    N D5, 12                                    ; D
    REST 4
    N G4, 8                                     ; C
    N C5, 8
    N A4, 8                                     ; D
    N Fs4, 8
    N D4, 8                                     ; Bm
    N Fs4, 8
    N E4, 8                                     ; Em
    N G4, 8
    N A4, 8                                     ; Am
    N C5, 8
    N A4, 8                                     ; D
    N Fs4, 8
    N D4, 8                                     ; G
    N G4, 8
    N B4, 12                                    ; G
    REST 4
    JUMP song_counter

; ---------------------------------------------------------------------------
; Tone C: broken chords in eighths (patterns on G, transposed).

ENTRY song_bells
    INS I_PLUCK
    VOL 15
    TRANS 0                                     ; G
    CALL pat_maj
    TRANS -3                                    ; Em
    CALL pat_min
    TRANS -7                                    ; C
    CALL pat_maj
    TRANS -5                                    ; D
    CALL pat_maj
    TRANS 0                                     ; G
    CALL pat_maj
    TRANS -3                                    ; Em
    CALL pat_min
    TRANS 2                                     ; Am
    CALL pat_min
    TRANS -5                                    ; D
    CALL pat_maj
    INS I_SWELL
    TRANS -7                                    ; C
    CALL pat_maj
    TRANS -5                                    ; D
    CALL pat_maj
    TRANS 4                                     ; Bm
    CALL pat_min
    TRANS -3                                    ; Em
    CALL pat_min
    TRANS 2                                     ; Am
    CALL pat_min
    TRANS -5                                    ; D
    CALL pat_maj
    TRANS 0                                     ; G
    CALL pat_maj
    INS I_PLUCK
    CALL pat_maj
    JUMP song_bells

ENTRY pat_maj
    N G4, 2
    N B4, 2
    N D5, 2
    N B4, 2
    N G5, 2
    N D5, 2
    N B4, 2
    N D5, 2
    RET

ENTRY pat_min
    N G4, 2
    N Bb4, 2
    N D5, 2
    N Bb4, 2
    N G5, 2
    N D5, 2
    N Bb4, 2
    N D5, 2
    RET

; ---------------------------------------------------------------------------
; Triangle: the bass.

ENTRY song_bass
    INS I_BASS
    TRANS 0                                     ; G
    CALL pat_bass
    TRANS -3                                    ; Em
    CALL pat_bass
    TRANS -7                                    ; C
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    TRANS 0                                     ; G
    CALL pat_bass
    TRANS -3                                    ; Em
    CALL pat_bass
    TRANS 2                                     ; Am
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    TRANS -7                                    ; C
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    TRANS 4                                     ; Bm
    CALL pat_bass
    TRANS -3                                    ; Em
    CALL pat_bass
    TRANS 2                                     ; Am
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    TRANS 0                                     ; G
    CALL pat_bass
    CALL pat_bass
    JUMP song_bass

ENTRY pat_bass
    N G2, 2
    N G2, 2
    N G3, 2
    N G2, 2
    N D3, 2
    N G2, 2
    N G3, 2
    N D3, 2
    RET

; ---------------------------------------------------------------------------
; Noise: drums.

.include "drum_kit.inc"

ENTRY song_drums
    VOL 15
    TRANS 0
    LOOPA_BEGIN
    LOOPB_BEGIN
    CALL pat_beat
    LOOPB_END 7
    CALL pat_fill
    LOOPA_END 2
    JUMP song_drums

ENTRY pat_beat                                  ; kick on 1 and 3, snare on 2 and 4
    KK 2
    HH 2
    SS 2
    HH 2
    KK 2
    HH 1
    KK 1
    SS 2
    HH 2
    RET

ENTRY pat_fill
    KK 2
    HH 2
    SS 2
    HH 1
    HH 1
    SS 1
    SS 1
    SS 2
    SS 1
    SS 1
    SS 2
    RET
