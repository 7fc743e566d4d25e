; demo.s: "Sorvel Demo", the bundled demo tune (2A03 only).
;
; An original piece in D minor, 128.6 beats a minute (a sixteenth note is
; 7 frames), 24 bars of 4/4, 44.8 seconds, looping to its start forever:
;
;   Intro (bars 1-4)    Dm Bb Gm A  broken chords on pulse 2, echoed three
;                       sixteenths late by pulse 1; the bass and drums come in
;   A     (bars 5-12)   Dm Bb Gm A Dm Bb Gm-A Dm  the melody on pulse 1 over
;                       eighth-note chords, octave bass, driving drums
;   B     (bars 13-20)  F C Dm Bb F C Bb A  a lyrical melody with scooped,
;                       vibrato long notes, a pad countermelody on pulse 2,
;                       quarter-note bass, half-time drums
;   A'    (bars 21-24)  Dm Bb Gm A  the melody varied over sixteenth chords;
;                       the last note falls away and the intro returns
;
; Channels: pulse 1 melody, pulse 2 harmony, triangle bass, noise hi-hats,
; snare and crash, DPCM kick and two lower drums (the kick sample slowed).

DRV_CHANNELS = 5
SONG_TICK    = 7                ; frames per sixteenth note

.include "nsf_header.inc"
NSF_HEADER 1, 1, $8000, init, play, "Sorvel Demo", "Sorvel", "2026 Sorvel project", 0, 0

.segment "CODE"

; INIT: one song, so A (song) and X (PAL bit) are not needed.
init:
    jmp drv_init

; PLAY: one frame.
play:
    jmp drv_play

.include "driver.inc"
.include "driver_2a03.inc"

.segment "RODATA"

song_channels:
    DRV_CHANNEL bk_pulse1,   song_pulse1
    DRV_CHANNEL bk_pulse2,   song_pulse2
    DRV_CHANNEL bk_triangle, song_triangle
    DRV_CHANNEL bk_noise,    song_noise
    DRV_CHANNEL bk_dpcm,     song_dpcm

; ---------------------------------------------------------------------------
; Instruments

I_LEAD      = 0                 ; melody: bright attack, sustain, vibrato
I_SCOOP     = 1                 ; melody long notes: bends up into the pitch
I_ARP       = 2                 ; broken chords: 12.5 % duty, plucked
I_PAD       = 3                 ; countermelody: 50 % duty, slow swell
I_BASS      = 4                 ; triangle, detached eighths
I_BASS_Q    = 5                 ; triangle, detached quarters
I_BASS_LONG = 6                 ; triangle, held
I_HAT       = 7
I_HAT_ACC   = 8
I_OHAT      = 9
I_SNARE     = 10
I_CRASH     = 11
I_SAMPLE    = 12                ; DPCM: the note picks the sample

song_instruments:
    INSTRUMENT env_lead,  env_lead_rel, env_duty_lead, ,          16, 22, 2
    INSTRUMENT env_lead,  env_lead_rel, env_duty_lead, env_scoop, 16, 22, 2
    INSTRUMENT env_pluck, ,             ,              ,
    INSTRUMENT env_pad,   env_pad_rel,  env_duty_half, ,          24, 16, 1
    INSTRUMENT env_gate8
    INSTRUMENT env_gate4
    INSTRUMENT env_full
    INSTRUMENT env_hat
    INSTRUMENT env_hat_acc
    INSTRUMENT env_ohat
    INSTRUMENT env_snare, ,             ,              env_snare_pitch
    INSTRUMENT env_crash
    INSTRUMENT env_full

; Envelopes: one byte a frame; `$80, i` continues at byte i (a hold when it
; points at the last value).
env_lead:       .byte 12, 15, 14, 13, 12, 12, 11, 11, 10, 10, 10, 10, 9, 9, 9, 9
                .byte 9, 9, 8, 8, 8, 8, 8, 8, 8, 8, 7, $80, 26
env_lead_rel:   .byte 6, 4, 3, 2, 1, 0, $80, 5
env_duty_lead:  .byte $80, $80, $40, $80, 2        ; 50 % for two frames, then 25 %
env_scoop:      .lobytes -2, -2, -1, -1, 0
                .byte $80, 4
env_pluck:      .byte 12, 10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 4, 3, 3, 3, 2, $80, 15
env_pad:        .byte 3, 5, 7, 8, 9, 10, 10, 10, 9, 9, 9, 9, 8, 8, 8, 8
                .byte 8, 8, 7, $80, 18
env_pad_rel:    .byte 5, 4, 3, 2, 1, 0, $80, 5
env_duty_half:  .byte $80, $80, 0
env_gate8:      .res 11, 15                         ; on for 11 of an eighth's 14 frames
                .byte 0, $80, 11
env_gate4:      .res 22, 15                         ; on for 22 of a quarter's 28 frames
                .byte 0, $80, 22
env_full:       .byte 15, $80, 0
env_hat:        .byte 8, 5, 3, 2, 1, 0, $80, 5
env_hat_acc:    .byte 12, 8, 5, 3, 2, 1, 0, $80, 6
env_ohat:       .byte 10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, $80, 16
env_snare:      .byte 15, 14, 12, 11, 10, 9, 8, 7, 7, 6, 5, 5, 4, 4, 3, 3
                .byte 2, 2, 1, 1, 0, $80, 20
env_snare_pitch: .byte 5, 3, 0, $80, 2             ; dark thump, then bright noise
env_crash:      .byte 14, 13, 13, 12, 12, 11, 11, 11, 10, 10, 10, 9, 9, 9, 9, 8
                .byte 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 5
                .byte 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2
                .byte 2, 1, 1, 1, 1, 1, 1, 1, 1, 0, $80, 57

; ---------------------------------------------------------------------------
; DPCM samples (notes of the DPCM channel)

KICK   = 0
TOM_HI = 1
TOM_LO = 2

dpcm_samples:
    DPCM_SAMPLE smp_kick, smp_kick_end - smp_kick, 15, DPCM_REST_LEVEL
    DPCM_SAMPLE smp_kick, smp_kick_end - smp_kick, 13, DPCM_REST_LEVEL
    DPCM_SAMPLE smp_kick, smp_kick_end - smp_kick, 11, DPCM_REST_LEVEL

.segment "DPCM"
.align 64
smp_kick:
    .include "dpcm_kick.inc"
smp_kick_end:

.segment "RODATA"

; ---------------------------------------------------------------------------
; Noise voices (period index and instrument)

NZ_HAT   = 0
NZ_SNARE = 5
NZ_CRASH = 3

.macro HH len                   ; closed hi-hat
    INS I_HAT
    N NZ_HAT, len
.endmacro
.macro HA len                   ; accented closed hi-hat
    INS I_HAT_ACC
    N NZ_HAT, len
.endmacro
.macro OH len                   ; open hi-hat
    INS I_OHAT
    N NZ_HAT, len
.endmacro
.macro SN len                   ; snare
    INS I_SNARE
    N NZ_SNARE, len
.endmacro
.macro CR len                   ; crash
    INS I_CRASH
    N NZ_CRASH, len
.endmacro

; ---------------------------------------------------------------------------
; Pulse 1: the melody (after the intro's echo).

ENTRY song_pulse1
    INS I_ARP
    VOL 5
    SLIDE 0
    ; Intro: pulse 2's broken chords, three sixteenths late and quieter.
    TRANS 0
    REST 3
    CALL pat_arp16_min                          ; Dm
    TRANS -4
    CALL pat_arp16_maj                          ; Bb
    TRANS -7
    CALL pat_arp16_min                          ; Gm
    TRANS 0                                     ; A, cut short for the melody
    N A3, 1
    N Cs4, 1
    N E4, 1
    N A4, 1
    N Cs5, 1
    N A4, 1
    N E4, 1
    N Cs4, 1
    N A3, 1
    N Cs4, 1
    N E4, 1
    N A4, 1
    N Cs5, 1

    ; A (bars 5-12)
    INS I_LEAD
    VOL 13
    N A4, 4                                     ; Dm
    N D5, 2
    N E5, 2
    N F5, 6
    N E5, 1
    N D5, 1
    N D5, 4                                     ; Bb
    N C5, 2
    N D5, 2
    N Bb4, 8
    N G4, 2                                     ; Gm
    N A4, 2
    N Bb4, 2
    N D5, 2
    N G5, 6
    N F5, 2
    N E5, 6                                     ; A
    N F5, 1
    N E5, 1
    N Cs5, 4
    N A4, 4
    N A4, 4                                     ; Dm
    N D5, 2
    N E5, 2
    N F5, 4
    N G5, 2
    N A5, 2
    N Bb5, 6                                    ; Bb
    N A5, 2
    N F5, 4
    N D5, 4
    N G5, 2                                     ; Gm
    N F5, 2
    N D5, 2
    N Bb4, 2
    N Cs5, 4                                    ; A
    N E5, 4
    N D5, 10                                    ; Dm
    REST 2
    N A4, 2
    N Bb4, 2

    ; B (bars 13-20)
    N C5, 2                                     ; F
    N F5, 2
    INS I_SCOOP
    N A5, 8
    INS I_LEAD
    N G5, 2
    N F5, 2
    INS I_SCOOP                                 ; C
    N G5, 6
    INS I_LEAD
    N E5, 2
    N C5, 8
    N D5, 2                                     ; Dm
    N F5, 2
    INS I_SCOOP
    N A5, 6
    INS I_LEAD
    N C6, 2
    N Bb5, 2
    N A5, 2
    INS I_SCOOP                                 ; Bb
    N F5, 12
    INS I_LEAD
    N D5, 2
    N F5, 2
    INS I_SCOOP                                 ; F
    N C6, 6
    INS I_LEAD
    N A5, 2
    N F5, 4
    N A5, 4
    N G5, 6                                     ; C
    N A5, 1
    N G5, 1
    N E5, 4
    N C5, 4
    N D5, 4                                     ; Bb
    N F5, 4
    INS I_SCOOP
    N Bb5, 6
    INS I_LEAD
    N A5, 2
    N A5, 8                                     ; A
    N G5, 2
    N E5, 2
    N Cs5, 4

    ; A' (bars 21-24)
    N A4, 2                                     ; Dm
    N D5, 2
    N E5, 2
    N F5, 2
    N A5, 4
    N F5, 2
    N E5, 2
    N D5, 4                                     ; Bb
    N F5, 4
    N Bb5, 4
    N A5, 2
    N F5, 2
    N G5, 6                                     ; Gm
    N F5, 2
    N D5, 4
    N Bb4, 4
    N Cs5, 4                                    ; A
    N E5, 4
    N A5, 4
    SLIDE 2                                     ; the last note falls away
    HOLD 3
    REST 1
    SLIDE 0
    JUMP song_pulse1

; ---------------------------------------------------------------------------
; Pulse 2: chords and countermelody.

ENTRY song_pulse2
    INS I_ARP
    VOL 9
    SLIDE 0
    ; Intro: sixteenth-note broken chords.
    TRANS 0
    CALL pat_arp16_min                          ; Dm
    TRANS -4
    CALL pat_arp16_maj                          ; Bb
    TRANS -7
    CALL pat_arp16_min                          ; Gm
    TRANS -5
    CALL pat_arp16_maj                          ; A

    ; A: eighth-note chords.
    TRANS 0                                     ; Dm
    CALL pat_arp8_min
    CALL pat_arp8_min
    TRANS -4                                    ; Bb
    CALL pat_arp8_maj
    CALL pat_arp8_maj
    TRANS -7                                    ; Gm
    CALL pat_arp8_min
    CALL pat_arp8_min
    TRANS -5                                    ; A
    CALL pat_arp8_maj
    CALL pat_arp8_maj
    TRANS 0                                     ; Dm
    CALL pat_arp8_min
    CALL pat_arp8_min
    TRANS -4                                    ; Bb
    CALL pat_arp8_maj
    CALL pat_arp8_maj
    TRANS -7                                    ; Gm
    CALL pat_arp8_min
    TRANS -5                                    ; A
    CALL pat_arp8_maj
    TRANS 0                                     ; Dm, stepping down into B
    CALL pat_arp8_min
    N A4, 2
    N G4, 2
    N F4, 2
    N G4, 2

    ; B: a slow countermelody.
    INS I_PAD
    VOL 10
    N A4, 8                                     ; F
    N C5, 8
    N G4, 8                                     ; C
    N E4, 8
    N F4, 8                                     ; Dm
    N A4, 8
    N D5, 8                                     ; Bb
    N Bb4, 8
    N F4, 4                                     ; F
    N A4, 4
    N C5, 8
    N E5, 8                                     ; C
    N C5, 4
    N G4, 4
    N Bb4, 8                                    ; Bb
    N D5, 8
    N E4, 8                                     ; A
    N A4, 4
    N G4, 4

    ; A': sixteenth-note chords again.
    INS I_ARP
    VOL 8
    TRANS 0
    CALL pat_arp16_min                          ; Dm
    TRANS -4
    CALL pat_arp16_maj                          ; Bb
    TRANS -7
    CALL pat_arp16_min                          ; Gm
    TRANS -5
    CALL pat_arp16_maj                          ; A
    JUMP song_pulse2

; Broken chords on D (transposed to each chord): one bar of sixteenths,
; and half a bar of eighths.
ENTRY pat_arp16_min
    LOOPB_BEGIN
    N D4, 1
    N F4, 1
    N A4, 1
    N D5, 1
    N F5, 1
    N D5, 1
    N A4, 1
    N F4, 1
    LOOPB_END 2
    RET

ENTRY pat_arp16_maj
    LOOPB_BEGIN
    N D4, 1
    N Fs4, 1
    N A4, 1
    N D5, 1
    N Fs5, 1
    N D5, 1
    N A4, 1
    N Fs4, 1
    LOOPB_END 2
    RET

ENTRY pat_arp8_min
    N F4, 2
    N A4, 2
    N D5, 2
    N A4, 2
    RET

ENTRY pat_arp8_maj
    N Fs4, 2
    N A4, 2
    N D5, 2
    N A4, 2
    RET

; ---------------------------------------------------------------------------
; Triangle: the bass.

ENTRY song_triangle
    INS I_BASS_LONG
    TRANS 0
    ; Intro: two bars of silence, a long G, a walk up to D.
    REST 16
    REST 16
    N G1, 16                                    ; Gm
    INS I_BASS_Q                                ; A
    N A1, 4
    N Cs2, 4
    N E2, 4
    INS I_BASS
    N G2, 2
    N A2, 2

    ; A: octaves.
    TRANS 0                                     ; Dm
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -4                                    ; Bb
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -7                                    ; Gm
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -5                                    ; A
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS 0                                     ; Dm
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -4                                    ; Bb
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -7                                    ; Gm
    CALL pat_bass_oct
    TRANS -5                                    ; A
    CALL pat_bass_oct
    TRANS 0                                     ; Dm, walking down to F
    CALL pat_bass_oct
    N D3, 2
    N C3, 2
    N A2, 2
    N G2, 2

    ; B: quarter notes.
    INS I_BASS_Q
    TRANS 3                                     ; F
    CALL pat_bass_quarters
    TRANS -2                                    ; C
    CALL pat_bass_quarters
    TRANS 0                                     ; Dm
    CALL pat_bass_quarters
    TRANS -4                                    ; Bb
    CALL pat_bass_quarters
    TRANS 3                                     ; F
    CALL pat_bass_quarters
    TRANS -2                                    ; C
    CALL pat_bass_quarters
    TRANS -4                                    ; Bb
    CALL pat_bass_quarters
    TRANS 0                                     ; A, up to D
    N A1, 4
    N Cs2, 4
    N E2, 4
    N G2, 4

    ; A'
    INS I_BASS
    TRANS 0                                     ; Dm
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -4                                    ; Bb
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -7                                    ; Gm
    CALL pat_bass_oct
    CALL pat_bass_fifth
    TRANS -5                                    ; A
    CALL pat_bass_oct
    TRANS 0
    N A2, 2
    N G2, 2
    N E2, 2
    N Cs2, 2
    JUMP song_triangle

; Bass figures on D (transposed to each chord), half a bar each.
ENTRY pat_bass_oct
    N D2, 2
    N D2, 2
    N D3, 2
    N D2, 2
    RET

ENTRY pat_bass_fifth
    N A2, 2
    N D2, 2
    N D3, 2
    N A2, 2
    RET

ENTRY pat_bass_quarters
    N D2, 4
    N A2, 4
    N D3, 4
    N A2, 4
    RET

; ---------------------------------------------------------------------------
; Noise: hi-hats, snare, crash.

ENTRY song_noise
    VOL 15
    TRANS 0
    ; Intro
    CR 8                                        ; bar 1
    HH 2
    HH 2
    HA 2
    HH 2
    CALL pat_hats                               ; bars 2-3
    CALL pat_hats
    HA 2                                        ; bar 4: snare fill
    HH 2
    HA 2
    HH 2
    SN 2
    SN 1
    SN 1
    SN 2
    SN 1
    SN 1

    ; A
    CALL pat_drums_crash                        ; bar 5
    LOOPA_BEGIN                                 ; bars 6-11
    CALL pat_drums
    LOOPA_END 6
    HA 1                                        ; bar 12: fill
    HH 1
    HH 1
    HH 1
    SN 2
    HH 1
    HH 1
    SN 1
    SN 1
    SN 1
    SN 1
    SN 2
    SN 1
    SN 1

    ; B: half time.
    CR 8                                        ; bar 13
    SN 4
    HH 2
    OH 2
    LOOPA_BEGIN                                 ; bars 14-19
    CALL pat_drums_half
    LOOPA_END 6
    HA 2                                        ; bar 20: fill
    HH 2
    SN 2
    HH 2
    SN 1
    SN 1
    SN 1
    SN 1
    SN 2
    SN 2

    ; A'
    CALL pat_drums_crash                        ; bar 21
    LOOPA_BEGIN                                 ; bars 22-23
    CALL pat_drums
    LOOPA_END 2
    HA 1                                        ; bar 24: a snare roll into the loop
    HH 1
    HH 1
    HH 1
    SN 2
    HH 1
    HH 1
    LOOPB_BEGIN
    SN 1
    LOOPB_END 8
    JUMP song_noise

; One bar each.
ENTRY pat_hats                                  ; eighth-note hats
    LOOPB_BEGIN
    HA 2
    HH 2
    LOOPB_END 4
    RET

ENTRY pat_drums                                 ; sixteenth hats, snare on 2 and 4
    HA 1
    HH 1
    HH 1
    HH 1
    SN 2
    HH 1
    HH 1
    HA 1
    HH 1
    HH 1
    HH 1
    SN 2
    OH 2
    RET

ENTRY pat_drums_crash                           ; the same, opening with a crash
    CR 4
    SN 2
    HH 1
    HH 1
    HA 1
    HH 1
    HH 1
    HH 1
    SN 2
    OH 2
    RET

ENTRY pat_drums_half                            ; snare on 3
    HA 2
    HH 2
    HA 2
    HH 2
    SN 4
    HA 2
    OH 2
    RET

; ---------------------------------------------------------------------------
; DPCM: kick and low drums.

ENTRY song_dpcm
    INS I_SAMPLE
    ; Intro
    N KICK, 16                                  ; bar 1
    REST 16                                     ; bar 2
    N KICK, 8                                   ; bar 3
    N KICK, 8
    N KICK, 4                                   ; bar 4
    N KICK, 4
    N TOM_HI, 2
    N TOM_HI, 2
    N TOM_LO, 2
    N TOM_LO, 2

    ; A
    LOOPA_BEGIN                                 ; bars 5-11
    CALL pat_kick
    LOOPA_END 7
    N KICK, 4                                   ; bar 12
    N KICK, 4
    N TOM_HI, 2
    N TOM_HI, 2
    N TOM_LO, 2
    N TOM_LO, 2

    ; B
    LOOPA_BEGIN                                 ; bars 13-19
    CALL pat_kick_half
    LOOPA_END 7
    N KICK, 4                                   ; bar 20
    N TOM_HI, 2
    N TOM_HI, 2
    N TOM_LO, 2
    N TOM_LO, 2
    N KICK, 2
    N KICK, 2

    ; A'
    LOOPA_BEGIN                                 ; bars 21-23
    CALL pat_kick
    LOOPA_END 3
    N KICK, 4                                   ; bar 24
    N KICK, 4
    N TOM_HI, 2
    N TOM_LO, 2
    N TOM_HI, 2
    N TOM_LO, 2
    JUMP song_dpcm

ENTRY pat_kick                                  ; on 1, 3 and the "and" of 3
    N KICK, 8
    N KICK, 2
    N KICK, 6
    RET

ENTRY pat_kick_half                             ; on 1, the "and" of 2, and a pickup
    N KICK, 6
    N KICK, 8
    N KICK, 2
    RET
