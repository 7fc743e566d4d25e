; n106.s: "Sorvel N106 Demo", a demo tune for the Namco 106 and the 2A03.
;
; An original waltz in F major, a sixteenth note is 7 frames (128.6 beats a
; minute), 20 bars of 3/4, 28.0 seconds, looping to its start forever:
;
;   A  (bars 1-8)    F Dm Bb C F Am Bb C   the melody on an organ wave, a
;                    sine-wave harmony, pulse-wave broken chords, saw bass
;   B  (bars 9-16)   Gm C F Dm Gm Bb C C7  the melody switches to the pulse
;                    wave after each attack, the kick adds a pickup
;   A' (bars 17-20)  F Bb C F              the opening again, closing on F
;
; Channels: Namco 106 channels 7 (melody), 6 (harmony), 5 (broken chords)
; and 4 (bass), all four with their own waves; 2A03 triangle (a kick drum
; that falls in pitch) and noise (hi-hats and snare).

DRV_CHANNELS = 6
SONG_TICK    = 7                ; frames per sixteenth note

.include "nsf_header.inc"
NSF_HEADER 1, 1, $8000, init, play, "Sorvel N106 Demo", "Sorvel", "2026 Sorvel project", 0, $10

.segment "CODE"

init:
    jmp drv_init

play:
    jmp drv_play

.include "driver.inc"
.include "driver_2a03.inc"
.include "driver_n106.inc"

.segment "RODATA"

dpcm_samples:                   ; no DPCM samples: the DPCM back end is not used

song_channels:
    DRV_CHANNEL bk_n106_7,   song_lead
    DRV_CHANNEL bk_n106_6,   song_harm
    DRV_CHANNEL bk_n106_5,   song_arp
    DRV_CHANNEL bk_n106_4,   song_bass
    DRV_CHANNEL bk_triangle, song_kick
    DRV_CHANNEL bk_noise,    song_drums

; ---------------------------------------------------------------------------
; Instruments

I_LEAD   = 0                    ; organ wave, vibrato
I_LEAD2  = 1                    ; organ attack, then the pulse wave
I_HARM   = 2                    ; sine wave, slow swell
I_ARP    = 3                    ; pulse wave, plucked
I_BASS   = 4                    ; saw wave, detached
I_KICK   = 5                    ; triangle, falling
I_HAT    = 6
I_SNARE  = 7

song_instruments:
    INSTRUMENT env_lead,  env_rel, env_wave_organ, ,          20, 18, 6
    INSTRUMENT env_lead,  env_rel, env_wave_switch, ,         20, 18, 6
    INSTRUMENT env_harm,  env_rel, env_wave_sine
    INSTRUMENT env_pluck, ,        env_wave_pulse
    INSTRUMENT env_bass,  ,        env_wave_saw
    INSTRUMENT env_kick,  ,        ,               env_kick_arp
    INSTRUMENT env_hat
    INSTRUMENT env_snare

env_lead:        .byte 15, 14, 13, 12, 12, 11, 11, 11, 10, 10, 10, 9, $80, 11
env_rel:         .byte 6, 4, 2, 1, 0, $80, 4
env_harm:        .byte 2, 4, 5, 6, 7, 8, 8, 9, 9, 9, 9, 8, 8, 8, 8, 7, $80, 15
env_pluck:       .byte 14, 12, 10, 8, 7, 6, 5, 4, 3, 3, 2, 2, 1, $80, 12
env_bass:        .byte 15, 15, 14, 14, 13, 13, 12, 12, 12, 11, 11, 11, 10, 10, 10, 10
                 .byte 9, 9, 9, 9, 0, $80, 20
env_kick:        .byte 15, 15, 15, 15, 15, 0, $80, 5
env_kick_arp:    .lobytes 0, -4, -9, -14, -19, -24
                 .byte $80, 5
env_hat:         .byte 9, 6, 3, 1, 0, $80, 4
env_snare:       .byte 13, 11, 9, 8, 6, 5, 4, 3, 2, 1, 0, $80, 10
env_wave_organ:  .byte N106_ORGAN, $80, 0
env_wave_switch: .byte N106_ORGAN, N106_ORGAN, N106_ORGAN, N106_ORGAN, N106_PULSE, $80, 4
env_wave_sine:   .byte N106_SINE, $80, 0
env_wave_pulse:  .byte N106_PULSE, $80, 0
env_wave_saw:    .byte N106_SAW, $80, 0

; ---------------------------------------------------------------------------
; N106 channel 7: the melody.

ENTRY song_lead
    INS I_LEAD
    VOL 13
    TRANS 0
    ; A
    N C5, 6                                     ; F
    N A4, 3
    N C5, 3
    N F5, 6                                     ; Dm
    N E5, 3
    N D5, 3
    N D5, 6                                     ; Bb
    N F5, 3
    N D5, 3
    N C5, 6                                     ; C
    N E5, 3
    N G5, 3
    N A5, 6                                     ; F
    N G5, 3
    N F5, 3
    N E5, 6                                     ; Am
    N C5, 3
    N E5, 3
    N D5, 3                                     ; Bb
    N F5, 3
    N Bb5, 6
    N G5, 6                                     ; C
    N E5, 3
    N C5, 3
    ; B
    INS I_LEAD2
    N Bb4, 6                                    ; Gm
    N D5, 3
    N G5, 3
    N G5, 6                                     ; C
    N F5, 3
    N E5, 3
    N F5, 9                                     ; F
    N A5, 3
    N A5, 6                                     ; Dm
    N F5, 3
    N D5, 3
    N G5, 6                                     ; Gm
    N Bb5, 3
    N A5, 3
    N F5, 6                                     ; Bb
    N D5, 3
    N F5, 3
    N E5, 6                                     ; C
    N G5, 3
    N C6, 3
    N Bb5, 9                                    ; C7
    REST 3
    ; A'
    INS I_LEAD
    N A5, 6                                     ; F
    N C6, 3
    N A5, 3
    N F5, 6                                     ; Bb
    N D5, 3
    N Bb4, 3
    N C5, 6                                     ; C
    N E5, 3
    N G5, 3
    N F5, 9                                     ; F
    REST 3
    JUMP song_lead

; ---------------------------------------------------------------------------
; N106 channel 6: a slow harmony, one note a bar.

ENTRY song_harm
    INS I_HARM
    VOL 11
    TRANS 0
    N A4, 12                                    ; F
    N A4, 12                                    ; Dm
    N F4, 12                                    ; Bb
    N G4, 12                                    ; C
    N C5, 12                                    ; F
    N A4, 12                                    ; Am
    N F4, 12                                    ; Bb
    N E4, 12                                    ; C
    N D4, 12                                    ; Gm
    N E4, 12                                    ; C
    N A4, 12                                    ; F
    N F4, 12                                    ; Dm
    N D5, 12                                    ; Gm
    N D5, 12                                    ; Bb
    N C5, 12                                    ; C
    N E4, 12                                    ; C7
    N C5, 12                                    ; F
    N D5, 12                                    ; Bb
    N G4, 12                                    ; C
    N A4, 9                                     ; F
    REST 3
    JUMP song_harm

; ---------------------------------------------------------------------------
; N106 channel 5: broken chords in eighths (patterns on F, transposed).

ENTRY song_arp
    INS I_ARP
    VOL 9
    TRANS 0                                     ; F
    CALL pat_arp_maj
    TRANS -3                                    ; Dm
    CALL pat_arp_min
    TRANS 5                                     ; Bb
    CALL pat_arp_maj
    TRANS -5                                    ; C
    CALL pat_arp_maj
    TRANS 0                                     ; F
    CALL pat_arp_maj
    TRANS 4                                     ; Am
    CALL pat_arp_min
    TRANS 5                                     ; Bb
    CALL pat_arp_maj
    TRANS -5                                    ; C
    CALL pat_arp_maj
    TRANS 2                                     ; Gm
    CALL pat_arp_min
    TRANS -5                                    ; C
    CALL pat_arp_maj
    TRANS 0                                     ; F
    CALL pat_arp_maj
    TRANS -3                                    ; Dm
    CALL pat_arp_min
    TRANS 2                                     ; Gm
    CALL pat_arp_min
    TRANS 5                                     ; Bb
    CALL pat_arp_maj
    TRANS -5                                    ; C
    CALL pat_arp_maj
    CALL pat_arp_dom                            ; C7
    TRANS 0                                     ; F
    CALL pat_arp_maj
    TRANS 5                                     ; Bb
    CALL pat_arp_maj
    TRANS -5                                    ; C
    CALL pat_arp_maj
    TRANS 0                                     ; F
    CALL pat_arp_maj
    JUMP song_arp

ENTRY pat_arp_maj
    N F4, 2
    N A4, 2
    N C5, 2
    N F5, 2
    N C5, 2
    N A4, 2
    RET

ENTRY pat_arp_min
    N F4, 2
    N Ab4, 2
    N C5, 2
    N F5, 2
    N C5, 2
    N Ab4, 2
    RET

ENTRY pat_arp_dom
    N F4, 2
    N A4, 2
    N C5, 2
    N Eb5, 2
    N C5, 2
    N A4, 2
    RET

; ---------------------------------------------------------------------------
; N106 channel 4: the bass, root-fifth-octave each bar.

ENTRY song_bass
    INS I_BASS
    VOL 14
    TRANS 0                                     ; F
    CALL pat_bass
    TRANS -3                                    ; Dm
    CALL pat_bass
    TRANS -7                                    ; Bb
    CALL pat_bass
    TRANS -5                                    ; C
    CALL pat_bass
    TRANS 0                                     ; F
    CALL pat_bass
    TRANS 4                                     ; Am
    CALL pat_bass
    TRANS -7                                    ; Bb
    CALL pat_bass
    TRANS -5                                    ; C
    CALL pat_bass
    TRANS 2                                     ; Gm
    CALL pat_bass
    TRANS -5                                    ; C
    CALL pat_bass
    TRANS 0                                     ; F
    CALL pat_bass
    TRANS -3                                    ; Dm
    CALL pat_bass
    TRANS 2                                     ; Gm
    CALL pat_bass
    TRANS -7                                    ; Bb
    CALL pat_bass
    TRANS -5                                    ; C
    CALL pat_bass
    CALL pat_bass                               ; C7
    TRANS 0                                     ; F
    CALL pat_bass
    TRANS -7                                    ; Bb
    CALL pat_bass
    TRANS -5                                    ; C
    CALL pat_bass
    TRANS 0                                     ; F
    N F2, 6
    N C2, 6
    JUMP song_bass

ENTRY pat_bass
    N F2, 4
    N C3, 4
    N F3, 4
    RET

; ---------------------------------------------------------------------------
; Triangle: a falling kick on the downbeats.

ENTRY song_kick
    INS I_KICK
    TRANS 0
    LOOPA_BEGIN                                 ; A: bars 1-8
    N C4, 12
    LOOPA_END 8
    LOOPA_BEGIN                                 ; B: bars 9-16, with a pickup
    N C4, 9
    N C4, 3
    LOOPA_END 8
    LOOPA_BEGIN                                 ; A': bars 17-20
    N C4, 12
    LOOPA_END 4
    JUMP song_kick

; ---------------------------------------------------------------------------
; Noise: hats and snare, "oom-pah-pah".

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
    VOL 14
    TRANS 0
    LOOPA_BEGIN                                 ; bars 1-7
    CALL pat_waltz
    LOOPA_END 7
    CALL pat_roll                               ; bar 8
    LOOPA_BEGIN                                 ; bars 9-15
    CALL pat_waltz
    LOOPA_END 7
    CALL pat_roll                               ; bar 16
    LOOPA_BEGIN                                 ; bars 17-19
    CALL pat_waltz
    LOOPA_END 3
    CALL pat_roll                               ; bar 20
    JUMP song_drums

ENTRY pat_waltz
    HH 4
    SN 2
    HH 2
    SN 2
    HH 2
    RET

ENTRY pat_roll
    HH 4
    SN 2
    SN 2
    SN 1
    SN 1
    SN 1
    SN 1
    RET
