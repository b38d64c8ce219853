console.log("korva \"quoted\" \\ backslash");
