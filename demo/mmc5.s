; mmc5.s: "Sorvel MMC5 Demo", a demo tune for the MMC5's two pulse channels
; and the 2A03.
;
; An original piece in G minor, a sixteenth note is 7 frames (128.6 beats a
; minute), 16 bars of 4/4, 29.8 seconds, looping to its start forever:
;
;   A (bars 1-8)    Gm Eb F D Gm Eb Cm D   the melody on MMC5 pulse 1, its
;                   echo an eighth note later on MMC5 pulse 2; offbeat chord
;                   stabs (fast arpeggios) on 2A03 pulse 1, a half-note pad
;                   on 2A03 pulse 2, triangle bass
;   B (bars 9-16)   Bb F Gm D Eb Bb Cm D   the melody climbs, pulse 2 turns
;                   the pad into a countermelody, the drums end with a fill
;
; Channels: MMC5 pulse 1 (melody), MMC5 pulse 2 (echo), 2A03 pulse 1
; (stabs), pulse 2 (pad, countermelody), triangle (bass), noise (drums).

DRV_CHANNELS = 6
SONG_TICK    = 7                ; frames per sixteenth note

.include "nsf_header.inc"
NSF_HEADER 1, 1, $8000, init, play, "Sorvel MMC5 Demo", "Sorvel", "2026 Sorvel project", 0, $08

.segment "CODE"

init:
    jmp drv_init

play:
    jmp drv_play

.include "driver.inc"
.include "driver_2a03.inc"
.include "driver_mmc5.inc"

.segment "RODATA"

dpcm_samples:                   ; no DPCM samples: the DPCM back end is not used

song_channels:
    DRV_CHANNEL bk_mmc5_pulse1, song_lead
    DRV_CHANNEL bk_mmc5_pulse2, song_echo
    DRV_CHANNEL bk_pulse1,      song_stab
    DRV_CHANNEL bk_pulse2,      song_pad
    DRV_CHANNEL bk_triangle,    song_bass
    DRV_CHANNEL bk_noise,       song_drums

; ---------------------------------------------------------------------------
; Instruments

I_LEAD    = 0                   ; duty 1/2 narrowing to 1/4, vibrato
I_ECHO    = 1                   ; duty 1/8, softer
I_STABMIN = 2                   ; minor chord as a fast arpeggio, short
I_STABMAJ = 3                   ; major chord as a fast arpeggio, short
I_PAD     = 4                   ; duty 1/2, slow swell
I_BASS    = 5                   ; triangle, detached
I_KICK    = 6
I_SNARE   = 7
I_HAT     = 8

song_instruments:
    INSTRUMENT env_lead,  env_rel, env_duty_lead, ,            20, 20, 2
    INSTRUMENT env_lead,  env_rel, env_duty_thin
    INSTRUMENT env_stab,  ,        env_duty_q,    env_arp_min
    INSTRUMENT env_stab,  ,        env_duty_q,    env_arp_maj
    INSTRUMENT env_pad,   env_rel, env_duty_h
    INSTRUMENT env_gate
    INSTRUMENT env_kick,  ,        ,              env_kick_pitch
    INSTRUMENT env_snare
    INSTRUMENT env_hat

env_lead:       .byte 15, 14, 13, 12, 12, 11, 11, 10, 10, 10, 9, $80, 10
env_rel:        .byte 5, 3, 2, 1, 0, $80, 4
env_duty_lead:  .byte $80, $80, $80, $40, $80, 3
env_duty_thin:  .byte $00, $80, 0
env_stab:       .byte 12, 11, 9, 7, 5, 3, 2, 1, 0, $80, 8
env_duty_q:     .byte $40, $80, 0
env_arp_min:    .byte 0, 3, 7, $80, 0
env_arp_maj:    .byte 0, 4, 7, $80, 0
env_pad:        .byte 2, 3, 4, 5, 6, 6, 7, 7, 7, 6, 6, $80, 10
env_duty_h:     .byte $80, $80, 0
env_gate:       .res 11, 15
                .byte 0, $80, 11
env_kick:       .byte 15, 12, 8, 5, 3, 1, 0, $80, 6
env_kick_pitch: .byte 0, 2, 4, 6, $80, 3
env_snare:      .byte 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0, $80, 11
env_hat:        .byte 7, 4, 2, 1, 0, $80, 4

; ---------------------------------------------------------------------------
; MMC5 pulse 1: the melody; MMC5 pulse 2: the same an eighth note later.
; pat_melody is all 16 bars except the last quarter note's rest, which each
; channel places itself (the echo splits it around the melody).

ENTRY song_lead
    INS I_LEAD
    VOL 12
    TRANS 0
    CALL pat_melody
    REST 4
    JUMP song_lead

ENTRY song_echo
    INS I_ECHO
    VOL 7
    TRANS 0
    REST 2
    CALL pat_melody
    REST 2
    JUMP song_echo

ENTRY pat_melody
    ; A
    N G4, 2                                     ; Gm
    N Bb4, 2
    N D5, 4
    N G5, 4
    N F5, 2
    N D5, 2
    N Eb5, 4                                    ; Eb
    N D5, 2
    N C5, 2
    N Bb4, 4
    N G4, 4
    N A4, 2                                     ; F
    N C5, 2
    N F5, 4
    N Eb5, 2
    N D5, 2
    N C5, 4
    N D5, 6                                     ; D
    N Fs4, 2
    N A4, 8
    N G4, 2                                     ; Gm
    N Bb4, 2
    N D5, 4
    N G5, 4
    N A5, 2
    N Bb5, 2
    N G5, 4                                     ; Eb
    N F5, 2
    N Eb5, 2
    N Bb4, 4
    N Eb5, 4
    N C5, 2                                     ; Cm
    N Eb5, 2
    N G5, 4
    N F5, 2
    N Eb5, 2
    N D5, 2
    N C5, 2
    N D5, 12                                    ; D
    REST 4
    ; B
    N F5, 4                                     ; Bb
    N D5, 2
    N F5, 2
    N Bb5, 6
    N A5, 2
    N A5, 4                                     ; F
    N G5, 2
    N F5, 2
    N C5, 8
    N D5, 2                                     ; Gm
    N G5, 2
    N Bb5, 4
    N A5, 2
    N G5, 2
    N F5, 2
    N D5, 2
    N Fs5, 8                                    ; D
    N A5, 4
    N D6, 4
    N C6, 4                                     ; Eb
    N Bb5, 2
    N G5, 2
    N Eb5, 4
    N G5, 4
    N F5, 4                                     ; Bb
    N D5, 2
    N Bb4, 2
    N D5, 4
    N F5, 4
    N Eb5, 4                                    ; Cm
    N G5, 2
    N C6, 2
    N Bb5, 2
    N A5, 2
    N G5, 2
    N A5, 2
    N Fs5, 4                                    ; D
    N A5, 4
    N D5, 4
    RET

; ---------------------------------------------------------------------------
; 2A03 pulse 1: chord stabs on the offbeats.

.macro STAB ins, root
    INS ins
    LOOPB_BEGIN
    REST 2
    N root, 2
    LOOPB_END 4
.endmacro

ENTRY song_stab
    VOL 9
    TRANS 0
    STAB I_STABMIN, G4                          ; Gm
    STAB I_STABMAJ, Eb4                         ; Eb
    STAB I_STABMAJ, F4                          ; F
    STAB I_STABMAJ, D4                          ; D
    STAB I_STABMIN, G4                          ; Gm
    STAB I_STABMAJ, Eb4                         ; Eb
    STAB I_STABMIN, C4                          ; Cm
    STAB I_STABMAJ, D4                          ; D
    STAB I_STABMAJ, Bb3                         ; Bb
    STAB I_STABMAJ, F4                          ; F
    STAB I_STABMIN, G4                          ; Gm
    STAB I_STABMAJ, D4                          ; D
    STAB I_STABMAJ, Eb4                         ; Eb
    STAB I_STABMAJ, Bb3                         ; Bb
    STAB I_STABMIN, C4                          ; Cm
    STAB I_STABMAJ, D4                          ; D
    JUMP song_stab

; ---------------------------------------------------------------------------
; 2A03 pulse 2: a pad in half notes (A), a countermelody (B).

ENTRY song_pad
    INS I_PAD
    VOL 10
    TRANS 0
    N Bb3, 8                                    ; Gm
    N D4, 8
    N Bb3, 8                                    ; Eb
    N G3, 8
    N A3, 8                                     ; F
    N C4, 8
    N A3, 8                                     ; D
    N Fs3, 8
    N Bb3, 8                                    ; Gm
    N D4, 8
    N G3, 8                                     ; Eb
    N Bb3, 8
    N G3, 8                                     ; Cm
    N Eb4, 8
    N Fs3, 8                                    ; D
    N A3, 8
    VOL 12
    N D5, 8                                     ; Bb
    N F5, 8
    N C5, 8                                     ; F
    N A4, 8
    N Bb4, 8                                    ; Gm
    N D5, 8
    N A4, 8                                     ; D
    N Fs4, 8
    N G4, 8                                     ; Eb
    N Bb4, 8
    N F4, 8                                     ; Bb
    N D4, 8
    N G4, 8                                     ; Cm
    N Eb4, 8
    N Fs4, 12                                   ; D
    REST 4
    JUMP song_pad

; ---------------------------------------------------------------------------
; Triangle: the bass (one bar on G, transposed).

ENTRY song_bass
    INS I_BASS
    TRANS 0                                     ; Gm
    CALL pat_bass
    TRANS -4                                    ; Eb
    CALL pat_bass
    TRANS -2                                    ; F
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    TRANS 0                                     ; Gm
    CALL pat_bass
    TRANS -4                                    ; Eb
    CALL pat_bass
    TRANS -7                                    ; Cm
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    TRANS 3                                     ; Bb
    CALL pat_bass
    TRANS -2                                    ; F
    CALL pat_bass
    TRANS 0                                     ; Gm
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    TRANS -4                                    ; Eb
    CALL pat_bass
    TRANS 3                                     ; Bb
    CALL pat_bass
    TRANS -7                                    ; Cm
    CALL pat_bass
    TRANS -5                                    ; D
    CALL pat_bass
    JUMP song_bass

ENTRY pat_bass
    N G2, 2
    N G3, 2
    N D3, 2
    N G3, 2
    N G2, 2
    N G3, 2
    N D3, 2
    N G2, 2
    RET

; ---------------------------------------------------------------------------
; Noise: drums.

.include "drum_kit.inc"

ENTRY song_drums
    VOL 15
    TRANS 0
    LOOPA_BEGIN
    CALL pat_beat
    LOOPA_END 15
    KK 2                                        ; the fill
    SS 1
    SS 1
    SS 2
    KK 2
    SS 1
    SS 1
    SS 1
    SS 1
    SS 2
    SS 2
    JUMP song_drums

ENTRY pat_beat
    KK 2
    HH 1
    HH 1
    SS 2
    HH 2
    KK 1
    HH 1
    KK 2
    SS 2
    HH 1
    HH 1
    RET
