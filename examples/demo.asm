* demo.c -- compiled for the TMS9900
* int count; char *ptr; int table[8];
C$MAIN
* local a = count + 1;
 MOV 14,8
 INCT 8
 BL 15
 MOV @COUNT,8
 AI 8,1
 MOV *14+,9
 MOV 8,*9
* local b = a | b;
 MOV 14,8
 AI 8,4
 BL 15
 MOV @4(14),8
 SOC @6(14),8
 MOV *14+,9
 MOV 8,*9
* local c = *ptr++;
 MOV 14,8
 BL 15
 MOV @PTR,8
 INC @PTR
 MOVB *8,8
 SRL 8,8
 MOV *14+,9
 MOVB *10,*9
* local d = table[i];
 MOV 14,8
 AI 8,6
 BL 15
 LI 8,TABLE
 BL 15
 MOV @10(14),8
 A 8,8
 A *14+,8
 MOV *8,8
 MOV *14+,9
 MOV 8,*9
* local e = bytes[i];
 MOV 14,8
 BL 15
 LI 8,BYTES
 A @8(14),8
 MOVB *8,8
 SRL 8,8
 MOV *14+,9
 MOV 8,*9
* local f = table[2];
 MOV 14,8
 INCT 8
 BL 15
 LI 8,TABLE
 AI 8,4
 MOV *8,8
 MOV *14+,9
 MOV 8,*9
* local g = 10;
 MOV 14,8
 BL 15
 LI 8,10
 MOV *14+,9
 MOV 8,*9
* *ptr = 3;
 MOV @PTR,8
 MOV 8,9
 LI 8,3
 MOV 8,*9
* count++;
 INC @COUNT
 MOV @COUNT,8
C$1
 S 8,8
 MOV 8,@COUNT
* return a;
 MOV @4(14),8
* f(-5);
 LI 8,5
 NEG 8
 BL 15
 BL @F
 AI 14,2
 B *11
