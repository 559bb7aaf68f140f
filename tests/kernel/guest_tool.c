// Small helpers run inside the test guest (static, built with the ARM cross compilers):
//   guest_tool pad FIFO   makes a gamepad with uinput, then presses and releases every key code
//                         read from FIFO, one decimal code per line (any code up to KEY_MAX:
//                         the H700 consoles' MENU is 354)
//   guest_tool pan [N]    pans /dev/fb0 to page N (default 1, the second), as a firmware might
//                         leave it; "put" instead of "pan" does it with FBIOPUT_VSCREENINFO
//   guest_tool crash      exits with status 101 (also when installed as a program)
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static void emit(int fd, int type, int code, int value) {
  struct input_event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = type;
  ev.code = code;
  ev.value = value;
  if (write(fd, &ev, sizeof ev) != sizeof ev) perror("uinput write");
}

static int pad(const char* fifo) {
  int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
  if (fd < 0) {
    perror("/dev/uinput");
    return 1;
  }
  ioctl(fd, UI_SET_EVBIT, EV_KEY);
  ioctl(fd, UI_SET_EVBIT, EV_SYN);
  for (int code = 1; code < KEY_CNT; ++code) ioctl(fd, UI_SET_KEYBIT, code);
  struct uinput_setup setup;
  memset(&setup, 0, sizeof setup);
  setup.id.bustype = BUS_VIRTUAL;
  setup.id.vendor = 0x1209;
  setup.id.product = 0x0001;
  strcpy(setup.name, "test gamepad");
  if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0) {
    perror("uinput create");
    return 1;
  }
  printf("pad ready\n");
  fflush(stdout);
  for (;;) {
    FILE* in = fopen(fifo, "r");
    if (!in) {
      perror(fifo);
      return 1;
    }
    char line[32];
    while (fgets(line, sizeof line, in)) {
      int code = atoi(line);
      if (code <= 0 || code >= KEY_CNT) continue;
      emit(fd, EV_KEY, code, 1);
      emit(fd, EV_SYN, SYN_REPORT, 0);
      usleep(50000);
      emit(fd, EV_KEY, code, 0);
      emit(fd, EV_SYN, SYN_REPORT, 0);
    }
    fclose(in);
  }
}

// Pans to page (0 or 1): with FBIOPAN_DISPLAY, or with FBIOPUT_VSCREENINFO when put is set.
static int pan(int page, int put) {
  int fd = open("/dev/fb0", O_RDWR);
  struct fb_var_screeninfo var;
  if (fd < 0 || ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0) {
    perror("/dev/fb0");
    return 1;
  }
  if (page > 0 && var.yres_virtual < 2 * var.yres) {
    fprintf(stderr, "pan: no second page (%u of %u lines)\n", var.yres_virtual, var.yres);
    return 1;
  }
  var.xoffset = 0;
  var.yoffset = page * var.yres;
  if (ioctl(fd, put ? FBIOPUT_VSCREENINFO : FBIOPAN_DISPLAY, &var) < 0) {
    perror(put ? "FBIOPUT_VSCREENINFO" : "FBIOPAN_DISPLAY");
    return 1;
  }
  ioctl(fd, FBIOGET_VSCREENINFO, &var);
  printf("pan: offset %u,%u virtual %ux%u\n", var.xoffset, var.yoffset, var.xres_virtual,
         var.yres_virtual);
  return 0;
}

int main(int argc, char** argv) {
  const char* self = strrchr(argv[0], '/');
  self = self ? self + 1 : argv[0];
  if (strncmp(self, "zanli-ai-native", 15) == 0) return 101;
  if (argc >= 3 && strcmp(argv[1], "pad") == 0) return pad(argv[2]);
  if (argc >= 2 && strcmp(argv[1], "pan") == 0) return pan(argc >= 3 ? atoi(argv[2]) : 1, 0);
  if (argc >= 2 && strcmp(argv[1], "put") == 0) return pan(argc >= 3 ? atoi(argv[2]) : 1, 1);
  if (argc >= 2 && strcmp(argv[1], "crash") == 0) return 101;
  fprintf(stderr, "usage: guest_tool pad FIFO | pan [N] | put [N] | crash\n");
  return 2;
}
