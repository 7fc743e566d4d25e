; fds.s: "Sorvel FDS Demo", a demo tune for the Famicom Disk System sound
; unit and the 2A03.
;
; An original piece in E minor, a sixteenth note is 7 frames (128.6 beats a
; minute), 16 bars of 4/4, 29.8 seconds, looping to its start forever:
;
;   A (bars 1-8)    Em C D Bm Em C D B    the melody on the FDS wavetable
;                   with a frequency-modulated attack that mellows as the
;                   note goes on, then a slow modulation vibrato; pulse
;                   broken chords, a pulse pad in half notes, triangle bass
;   B (bars 9-16)   Am Em C D Am Em B7 B7 the melody's modulation runs at
;                   twice its frequency (a reedier tone), the drums get
;                   busier and end with a fill
;
; Channels: FDS wavetable (melody), 2A03 pulse 1 (broken chords), pulse 2
; (pad), triangle (bass), noise (kick, snare and hi-hats).

DRV_CHANNELS = 5
SONG_TICK    = 7                ; frames per sixteenth note

.include "nsf_header.inc"
NSF_HEADER 1, 1, $8000, init, play, "Sorvel FDS Demo", "Sorvel", "2026 Sorvel project", 0, $04

.segment "CODE"

init:
    jmp drv_init

play:
    jmp drv_play

.include "driver.inc"
.include "driver_2a03.inc"
.include "driver_fds.inc"

.segment "RODATA"

dpcm_samples:                   ; no DPCM samples: the DPCM back end is not used

; The FDS wave: round(31.5 + 19 sin x + 8 sin(2x + 0.6) + 3.5 sin 3x) for
; x = 2 pi i / 64, a rounded tone with some second and third harmonic.
fds_wave:
    .byte 36, 40, 44, 47, 50, 52, 53, 54, 54, 53, 52, 51, 49, 47, 46, 44
    .byte 42, 41, 41, 40, 40, 40, 40, 40, 41, 41, 41, 41, 41, 40, 39, 38
    .byte 36, 34, 33, 31, 29, 27, 25, 24, 22, 21, 19, 18, 17, 15, 14, 13
    .byte 11, 10,  9,  8,  7,  7,  7,  8,  9, 11, 13, 16, 20, 23, 27, 32

song_channels:
    DRV_CHANNEL bk_fds,      song_lead
    DRV_CHANNEL bk_pulse1,   song_arp
    DRV_CHANNEL bk_pulse2,   song_pad
    DRV_CHANNEL bk_triangle, song_bass
    DRV_CHANNEL bk_noise,    song_drums

; ---------------------------------------------------------------------------
; Instruments

I_LEAD   = 0                    ; FDS: 1x modulation fading, then vibrato
I_LEAD2  = 1                    ; FDS: 2x modulation, steady, driver vibrato
I_ARP    = 2                    ; pulse 1/4, plucked
I_PAD    = 3                    ; pulse 1/2, slow swell
I_BASS   = 4                    ; triangle, detached
I_KICK   = 5
I_SNARE  = 6
I_HAT    = 7

song_instruments:
    INSTRUMENT env_lead,  env_rel, tim_lead
    INSTRUMENT env_lead,  env_rel, tim_lead2, , 16, 18, 2
    INSTRUMENT env_pluck, ,        env_duty_q
    INSTRUMENT env_pad,   env_rel, env_duty_h
    INSTRUMENT env_gate
    INSTRUMENT env_kick,  ,        ,           env_kick_pitch
    INSTRUMENT env_snare
    INSTRUMENT env_hat

env_lead:       .byte 9, 12, 14, 15, 15, 14, 14, 13, 13, 13, 12, $80, 10
env_rel:        .byte 6, 4, 2, 1, 0, $80, 4
tim_lead:       .byte FDS_MOD_1X | 40, FDS_MOD_1X | 34, FDS_MOD_1X | 28
                .byte FDS_MOD_1X | 23, FDS_MOD_1X | 19, FDS_MOD_1X | 16
                .byte FDS_MOD_1X | 13, FDS_MOD_1X | 11, FDS_MOD_1X | 9
                .byte FDS_MOD_1X | 7,  FDS_MOD_1X | 6,  FDS_MOD_1X | 5
                .byte FDS_MOD_1X | 4,  FDS_MOD_1X | 3,  FDS_MOD_1X | 2
                .byte FDS_MOD_OFF, FDS_MOD_OFF, FDS_MOD_OFF, FDS_MOD_OFF
                .byte FDS_MOD_SLOW | 1, $80, 19
tim_lead2:      .byte FDS_MOD_2X | 24, FDS_MOD_2X | 20, FDS_MOD_2X | 16
                .byte FDS_MOD_2X | 12, FDS_MOD_2X | 10, $80, 4
env_pluck:      .byte 12, 10, 8, 7, 6, 5, 4, 4, 3, 3, 2, 2, 1, $80, 12
env_duty_q:     .byte $40, $80, 0
env_pad:        .byte 2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 6, 6, 6, $80, 12
env_duty_h:     .byte $80, $80, 0
env_gate:       .res 11, 15
                .byte 0, $80, 11
env_kick:       .byte 15, 12, 8, 5, 3, 1, 0, $80, 6
env_kick_pitch: .byte 0, 2, 4, 6, $80, 3
env_snare:      .byte 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0, $80, 11
env_hat:        .byte 7, 4, 2, 1, 0, $80, 4

; ---------------------------------------------------------------------------
; FDS: the melody.

ENTRY song_lead
    INS I_LEAD
    VOL 11
    TRANS 0
    ; A
    N B4, 4                                     ; Em
    N E5, 4
    N G5, 6
    N Fs5, 2
    N E5, 6                                     ; C
    N D5, 2
    N C5, 4
    N E5, 4
    N Fs5, 4                                    ; D
    N A5, 4
    N D5, 8
    N Fs5, 12                                   ; Bm
    REST 4
    N B4, 4                                     ; Em
    N E5, 4
    N G5, 4
    N B5, 4
    N C6, 6                                     ; C
    N B5, 2
    N A5, 4
    N G5, 4
    N Fs5, 4                                    ; D
    N G5, 2
    N A5, 2
    N D6, 4
    N C6, 4
    N B5, 8                                     ; B
    N A5, 4
    N Ds5, 4
    ; B
    INS I_LEAD2
    N E5, 4                                     ; Am
    N A5, 4
    N C6, 8
    N B5, 4                                     ; Em
    N G5, 2
    N E5, 2
    N G5, 8
    N E5, 4                                     ; C
    N G5, 2
    N C6, 2
    N E6, 6
    N D6, 2
    N D6, 4                                     ; D
    N C6, 2
    N B5, 2
    N A5, 8
    N C6, 4                                     ; Am
    N B5, 2
    N A5, 2
    N E5, 4
    N A5, 4
    N G5, 4                                     ; Em
    N Fs5, 2
    N E5, 2
    N B4, 8
    N Ds5, 4                                    ; B7
    N Fs5, 4
    N A5, 4
    N B5, 4
    N B5, 12                                    ; B7
    REST 4
    JUMP song_lead

; ---------------------------------------------------------------------------
; Pulse 1: broken chords in eighths (patterns on E, transposed).

ENTRY song_arp
    INS I_ARP
    VOL 10
    TRANS 0                                     ; Em
    CALL pat_arp_min
    TRANS -4                                    ; C
    CALL pat_arp_maj
    TRANS -2                                    ; D
    CALL pat_arp_maj
    TRANS -5                                    ; Bm
    CALL pat_arp_min
    TRANS 0                                     ; Em
    CALL pat_arp_min
    TRANS -4                                    ; C
    CALL pat_arp_maj
    TRANS -2                                    ; D
    CALL pat_arp_maj
    TRANS -5                                    ; B
    CALL pat_arp_maj
    TRANS 5                                     ; Am
    CALL pat_arp_min
    TRANS 0                                     ; Em
    CALL pat_arp_min
    TRANS -4                                    ; C
    CALL pat_arp_maj
    TRANS -2                                    ; D
    CALL pat_arp_maj
    TRANS 5                                     ; Am
    CALL pat_arp_min
    TRANS 0                                     ; Em
    CALL pat_arp_min
    TRANS -5                                    ; B7
    CALL pat_arp_dom
    CALL pat_arp_dom
    JUMP song_arp

ENTRY pat_arp_min
    N E4, 2
    N B4, 2
    N G4, 2
    N B4, 2
    N E5, 2
    N B4, 2
    N G4, 2
    N B4, 2
    RET

ENTRY pat_arp_maj
    N E4, 2
    N B4, 2
    N Gs4, 2
    N B4, 2
    N E5, 2
    N B4, 2
    N Gs4, 2
    N B4, 2
    RET

ENTRY pat_arp_dom
    N E4, 2
    N B4, 2
    N Gs4, 2
    N D5, 2
    N E5, 2
    N D5, 2
    N Gs4, 2
    N B4, 2
    RET

; ---------------------------------------------------------------------------
; Pulse 2: the pad, two chord tones a bar.

ENTRY song_pad
    INS I_PAD
    VOL 11
    TRANS 0
    N G4, 8                                     ; Em
    N B4, 8
    N G4, 8                                     ; C
    N E4, 8
    N Fs4, 8                                    ; D
    N A4, 8
    N Fs4, 8                                    ; Bm
    N D4, 8
    N G4, 8                                     ; Em
    N B4, 8
    N C5, 8                                     ; C
    N G4, 8
    N A4, 8                                     ; D
    N Fs4, 8
    N Ds4, 8                                    ; B
    N Fs4, 8
    N A4, 8                                     ; Am
    N C5, 8
    N B4, 8                                     ; Em
    N G4, 8
    N G4, 8                                     ; C
    N C5, 8
    N A4, 8                                     ; D
    N Fs4, 8
    N E4, 8                                     ; Am
    N A4, 8
    N E4, 8                                     ; Em
    N G4, 8
    N Fs4, 8                                    ; B7
    N A4, 8
    N Ds4, 12                                   ; B7
    REST 4
    JUMP song_pad

; ---------------------------------------------------------------------------
; Triangle: the bass (one bar on E, transposed).

ENTRY song_bass
    INS I_BASS
    TRANS 0                                     ; Em
    CALL pat_bass
    TRANS -4                                    ; C
    CALL pat_bass
    TRANS -2                                    ; D
    CALL pat_bass
    TRANS -5                                    ; Bm
    CALL pat_bass
    TRANS 0                                     ; Em
    CALL pat_bass
    TRANS -4                                    ; C
    CALL pat_bass
    TRANS -2                                    ; D
    CALL pat_bass
    TRANS -5                                    ; B
    CALL pat_bass
    TRANS 5                                     ; Am
    CALL pat_bass
    TRANS 0                                     ; Em
    CALL pat_bass
    TRANS -4                                    ; C
    CALL pat_bass
    TRANS -2                                    ; D
    CALL pat_bass
    TRANS 5                                     ; Am
    CALL pat_bass
    TRANS 0                                     ; Em
    CALL pat_bass
    TRANS -5                                    ; B7
    CALL pat_bass
    N B2, 2                                     ; a walk down to E
    N B2, 2
    N A2, 2
    N B2, 2
    N Fs2, 2
    N A2, 2
    N Gs2, 2
    N Fs2, 2
    JUMP song_bass

ENTRY pat_bass
    N E2, 4
    N E3, 2
    N E2, 2
    N B2, 4
    N E3, 2
    N D3, 2
    RET

; ---------------------------------------------------------------------------
; Noise: drums.

.include "drum_kit.inc"

ENTRY song_drums
    VOL 15
    TRANS 0
    LOOPA_BEGIN                                 ; A: a plain beat
    CALL pat_beat
    LOOPA_END 8
    LOOPA_BEGIN                                 ; B: busier
    CALL pat_beat2
    LOOPA_END 7
    KK 2                                        ; the fill
    HH 2
    SS 2
    HH 2
    SS 1
    SS 1
    SS 2
    SS 1
    SS 1
    SS 1
    SS 1
    JUMP song_drums

ENTRY pat_beat
    KK 2
    HH 2
    SS 2
    HH 2
    HH 2
    KK 2
    SS 2
    HH 2
    RET

ENTRY pat_beat2
    KK 2
    HH 1
    HH 1
    SS 2
    HH 2
    KK 2
    KK 2
    SS 2
    HH 1
    HH 1
    RET
